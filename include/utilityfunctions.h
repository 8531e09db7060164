// Small utilities shared across the library.
#ifndef QUORVANEL_UTILITYFUNCTIONS_H
#define QUORVANEL_UTILITYFUNCTIONS_H

#include <string>
#include <vector>

// --- residue codes, atomic radii and the error report

// --- rounding

// --- combinatorics, statistics and random wrappers

#endif
