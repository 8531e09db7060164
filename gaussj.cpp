/*
 * Inverts a and solves a x = b in place by Gauss-Jordan elimination, picking each pivot from the
 * whole unused submatrix. Row swaps move a and b together; column swaps are recorded and undone on
 * a at the end.
 */
#include "gaussj.h"

#include <cmath>

void NR::gaussj(Mat_IO_DP& a, Mat_IO_DP& b) {
    const int n = a.nrows();
    const int m = b.ncols();
    // Unchecked, a wrong shape would read and write past the rows.
    if (a.ncols() != n) nrerror("gaussj: the matrix is not square");
    if (b.nrows() != n) nrerror("gaussj: the right-hand sides do not have as many rows as the matrix");

    Vec_INT indxc(n), indxr(n), ipiv(n);
    // ipiv marks columns already used as pivots; rows holding one are skipped.
    for (int j = 0; j < n; ++j) ipiv[j] = 0;

    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        int irow = -1, icol = -1;
        for (int j = 0; j < n; ++j) {
            if (ipiv[j] == 1) continue;
            for (int k = 0; k < n; ++k) {
                // The >= lets a zero entry be taken, so an all-zero remainder reaches the
                // zero-pivot check below.
                if (ipiv[k] == 0 && std::fabs(a[j][k]) >= big) {
                    big = std::fabs(a[j][k]);
                    irow = j;
                    icol = k;
                }
            }
        }
        // Only NaN candidates are never taken: no pivot exists.
        if (icol < 0) nrerror("gaussj: Singular Matrix");
        ++ipiv[icol];

        if (irow != icol) {
            for (int l = 0; l < n; ++l) SWAP(a[irow][l], a[icol][l]);
            for (int l = 0; l < m; ++l) SWAP(b[irow][l], b[icol][l]);
        }
        // These records let the final loop undo the swaps on the inverse's columns.
        indxr[i] = irow;
        indxc[i] = icol;
        if (a[icol][icol] == 0.0) nrerror("gaussj: Singular Matrix");

        // The diagonal is set to 1 first so that after scaling it holds pivinv.
        const double pivinv = 1.0 / a[icol][icol];
        a[icol][icol] = 1.0;
        for (int l = 0; l < n; ++l) a[icol][l] *= pivinv;
        for (int l = 0; l < m; ++l) b[icol][l] *= pivinv;

        for (int ll = 0; ll < n; ++ll) {
            if (ll == icol) continue;
            const double dum = a[ll][icol];
            // After the subtraction, this cell holds -dum times pivinv, the inverse's entry.
            a[ll][icol] = 0.0;
            for (int l = 0; l < n; ++l) a[ll][l] -= a[icol][l] * dum;
            for (int l = 0; l < m; ++l) b[ll][l] -= b[icol][l] * dum;
        }
    }

    // Reverse order undoes the latest swap first; b needs no unscrambling.
    for (int l = n - 1; l >= 0; --l) {
        if (indxr[l] != indxc[l])
            for (int k = 0; k < n; ++k) SWAP(a[k][indxr[l]], a[k][indxc[l]]);
    }
}
