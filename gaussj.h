// Dense linear systems by Gauss-Jordan elimination with full pivoting.
#ifndef QUORVANEL_GAUSSJ_H
#define QUORVANEL_GAUSSJ_H

#include "nr/nrtypes_nr.h"

namespace NR {

// a (n x n) becomes its inverse and b (n x m) the solutions of a x = b, one per column.
// A singular matrix, or shapes that do not fit, end the run through nrerror.
void gaussj(Mat_IO_DP& a, Mat_IO_DP& b);

}  // namespace NR

#endif
