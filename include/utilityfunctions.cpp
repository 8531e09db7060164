#include "utilityfunctions.h"

// --- residue codes, atomic radii and the error report

// --- combinatorics, statistics and random wrappers
