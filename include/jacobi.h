// Eigenvalues and eigenvectors of a small real symmetric matrix by the classical Jacobi method:
// the largest off-diagonal entry is zeroed by a plane rotation until all lie below a tolerance.
#ifndef QUORVANEL_JACOBI_H
#define QUORVANEL_JACOBI_H

#include <vector>

class Jacobi {
public:
    std::vector<std::vector<double>> matrix;        // input, dimen x dimen, symmetric; never changed
    std::vector<double> eigenvalues;                // entry k belongs to eigenvectors[k]; not sorted
    std::vector<std::vector<double>> eigenvectors;  // unit vectors of dimen components
    double e;                                       // absolute tolerance on the off-diagonal entries
    int dimen;
    bool debug;  // trace every search and print the result

    Jacobi();

    void setE(const double& e);
    void setDebug(const bool& debug);
    // Takes the matrix, sizes the results and solves.
    void setMatrix(const std::vector<std::vector<double>>& jm);
    std::vector<double> getEigenvalues();
    std::vector<std::vector<double>> getEigenvectors();

    // The largest absolute off-diagonal entry and its position; ties go to the first in row-major
    // order. The search starts from jm[0][1] as stored (so a negative entry there always loses to
    // its own magnitude). A matrix of order below 2 has no off-diagonal entry: 0 at (0, 0).
    double max(const std::vector<std::vector<double>>& jm, int& maxi, int& maxj);
    // jm after one rotation by phi in the (i, j) plane: R^T jm R.
    std::vector<std::vector<double>> newMatrix(const std::vector<std::vector<double>>& jm, const int& i,
                                               const int& j, const double& phi);
    // The solve. Ends once the largest off-diagonal magnitude is below e, or is not a number, or
    // after maxRotations(dimen) rotations, so input that cannot converge still returns.
    void jacobi();

    void printMatrix(const std::vector<std::vector<double>>& jm);
    void printMatrix();
    void printEigen();
    void demo();

    static long maxRotations(int dimen) { return 100L * dimen * dimen; }
};

// The same solve for one 3 x 3 symmetric matrix, on fixed arrays: the same formulas, in the same
// order, give the same bits as Jacobi with dimen 3 and tolerance e (without the trace).
// evector[r] is column r of the accumulated rotation, the eigenvector of evalue[r].
// Returns the number of rotations.
int jacobi3(const double matrix[3][3], double e, double evalue[3], double evector[3][3]);

#endif
