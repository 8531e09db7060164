// Type names of the numerical routines.
#ifndef QUORVANEL_NR_NRTYPES_NR_H
#define QUORVANEL_NR_NRTYPES_NR_H

#include "nr/nrutil_nr.h"

typedef double DP;

typedef NRVec<int> Vec_INT;
typedef NRVec<DP> Vec_DP;
typedef NRMat<DP> Mat_DP;
// Matrices a routine both reads and overwrites.
typedef NRMat<DP> Mat_IO_DP;

#endif
