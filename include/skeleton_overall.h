// Density sticks: the chains and point lists that stand for straight density segments.
#ifndef QUORVANEL_SKELETON_OVERALL_H
#define QUORVANEL_SKELETON_OVERALL_H

#include <vector>

#include "geometry.h"
#include "protein.h"

// --- helix stick chains
// One residue per point, in point order: "GLY" of chain "A" numbered 1, 2, 3, ..., holding a
// single " CA " atom at the point. Every other field keeps its default.
Protein points2stick(std::vector<Coordinate> lPoints);

#endif
