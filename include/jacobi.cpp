/*
 * Computes eigenvalues and eigenvectors of a real symmetric matrix by repeated Jacobi plane
 * rotations. setMatrix stores the input, sizes the results and runs jacobi at once, so the
 * tolerance and trace flag must be set before it. Each pass of jacobi asks max for the largest
 * off-diagonal entry and newMatrix for the working matrix rotated in that plane. It also
 * multiplies the same rotation into an accumulated matrix, whose columns become the eigenvectors
 * while the final diagonal gives the eigenvalues. jacobi3 repeats the same steps on fixed 3 x 3
 * arrays.
 */
#include "jacobi.h"

#include <cmath>
#include <cstdio>
#include <iostream>

using std::vector;

// Until setMatrix gives a size, dimen 0 makes jacobi return at once; the default tolerance is
// 1e-5.
Jacobi::Jacobi() : e(0.00001), dimen(0), debug(false) {}

void Jacobi::setE(const double& tolerance) { e = tolerance; }

void Jacobi::setDebug(const bool& trace) { debug = trace; }

void Jacobi::setMatrix(const vector<vector<double>>& jm) {
    // The row count alone sets the order, so every row must hold at least dimen entries: max and
    // newMatrix index columns up to dimen - 1.
    dimen = static_cast<int>(jm.size());
    matrix = jm;
    eigenvalues.resize(jm.size(), 0.0);
    eigenvectors.resize(jm.size());
    // The solve runs here for caller input, so setE or setDebug called afterwards changes nothing
    // until the next setMatrix.
    jacobi();
}

vector<double> Jacobi::getEigenvalues() { return eigenvalues; }

vector<vector<double>> Jacobi::getEigenvectors() { return eigenvectors; }

// Strict > keeps the first maximum found. For symmetric input (i, j) with i < j is visited before
// its mirror (j, i), which then never wins, so maxi < maxj.
double Jacobi::max(const vector<vector<double>>& jm, int& maxi, int& maxj) {
    if (dimen < 2 || jm.size() < 2 || jm[0].size() < 2) {
        maxi = 0;
        maxj = 0;
        return 0.0;
    }
    double m = jm[0][1];
    maxi = 0;
    maxj = 1;
    for (int i = 0; i < dimen; ++i)
        for (int j = 0; j < dimen; ++j) {
            if (i == j) continue;
            if (std::fabs(jm[i][j]) > m) {
                m = std::fabs(jm[i][j]);
                maxi = i;
                maxj = j;
            }
        }
    return m;
}

vector<vector<double>> Jacobi::newMatrix(const vector<vector<double>>& jm, const int& i, const int& j,
                                         const double& phi) {
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const vector<vector<double>>& a = jm;
    vector<vector<double>> r(dimen, vector<double>(dimen, 0.0));
    // With phi from jacobi the rotated (i, j) entry comes out zero up to rounding. For a = [[2,
    // 1], [1, 2]], phi = atan2(2, 0) / 2 = pi/4 and c = s = sqrt(0.5), so r[i][i] = 1 + 1 + 1 = 3,
    // r[j][j] = 1 + 1 - 1 = 1 and r[i][j] = 0.
    r[i][i] = a[i][i] * c * c + a[j][j] * s * s + 2 * a[i][j] * c * s;
    r[j][j] = a[i][i] * s * s + a[j][j] * c * c - 2 * a[i][j] * c * s;
    r[i][j] = (a[j][j] - a[i][i]) * s * c + (c * c - s * s) * a[i][j];
    r[j][i] = r[i][j];
    // Only rows and columns i and j mix; the input is taken as symmetric, so a row entry and its
    // mirrored column entry get the same value.
    for (int k = 0; k < dimen; ++k) {
        if (k == i || k == j) continue;
        r[i][k] = a[i][k] * c + a[j][k] * s;
        r[j][k] = a[j][k] * c - a[i][k] * s;
        r[k][i] = a[i][k] * c + a[j][k] * s;
        r[k][j] = a[j][k] * c - a[i][k] * s;
    }
    for (int k = 0; k < dimen; ++k) {
        if (k == i || k == j) continue;
        for (int l = 0; l < dimen; ++l) {
            if (l == i || l == j) continue;
            r[k][l] = a[k][l];
        }
    }
    return r;
}

void Jacobi::jacobi() {
    if (dimen <= 0) return;
    // Rotations act on a copy, which is why matrix keeps the caller's input.
    vector<vector<double>> jm = matrix;
    vector<vector<double>> tempVectors(dimen, vector<double>(dimen, 0.0));
    for (int k = 0; k < dimen; ++k) tempVectors[k][k] = 1.0;

    // A single entry has nothing to rotate.
    const long cap = maxRotations(dimen);
    long rotations = 0;
    while (dimen >= 2) {
        int i = 0, j = 1;
        double m = max(jm, i, j);
        // The trace shows the position and magnitude found before each test, including the last
        // one that ends the loop.
        if (debug) std::printf("%-3d, %-3d, %.9f\n", i, j, m);
        // Also stops on a NaN maximum, which no comparison would ever settle.
        if (!(m >= e)) break;
        // The cap is 100 * dimen * dimen rotations, 900 for a 3 x 3 matrix; the results then hold
        // whatever the last rotation left.
        if (rotations >= cap) break;
        // Half of atan2(2 a_ij, a_ii - a_jj) is the angle that zeroes a_ij; atan2 stays defined
        // when the diagonal entries are equal, giving plus or minus pi/4.
        double phi = std::atan2(2 * jm[i][j], jm[i][i] - jm[j][j]) / 2;
        jm = newMatrix(jm, i, j, phi);

        // cmat is the identity with the (i, j) rotation written in, built from the same c and s as
        // newMatrix, and tempVectors is right-multiplied by it.
        vector<vector<double>> cmat(dimen, vector<double>(dimen, 0.0));
        for (int k = 0; k < dimen; ++k) cmat[k][k] = 1.0;
        const double c = std::cos(phi);
        const double s = std::sin(phi);
        cmat[i][i] = c;
        cmat[j][j] = c;
        cmat[i][j] = -s;
        cmat[j][i] = s;
        vector<vector<double>> product(dimen, vector<double>(dimen, 0.0));
        for (int x = 0; x < dimen; ++x)
            for (int y = 0; y < dimen; ++y) {
                double sum = 0;
                for (int z = 0; z < dimen; ++z) sum += tempVectors[x][z] * cmat[z][y];
                product[x][y] = sum;
            }
        tempVectors = product;
        ++rotations;
    }

    for (int k = 0; k < dimen; ++k) eigenvalues[k] = jm[k][k];
    for (int k = 0; k < dimen; ++k) {
        eigenvectors[k].resize(dimen);
        // Eigenvector k is column k of the accumulated rotation, copied into row k.
        for (int y = 0; y < dimen; ++y) eigenvectors[k][y] = tempVectors[y][k];
    }
    if (debug) printEigen();
}

void Jacobi::printMatrix(const vector<vector<double>>& jm) {
    for (const vector<double>& row : jm) {
        for (double v : row) std::printf("%9.6f, ", v);
        std::printf("\n");
    }
}

void Jacobi::printMatrix() { printMatrix(matrix); }

void Jacobi::printEigen() {
    // Bounded by the result sizes as well as dimen, so printing stays in range if dimen was
    // changed directly.
    for (int k = 0; k < dimen && k < static_cast<int>(eigenvalues.size()); ++k) {
        std::cout << "Eigenvalue [" << k << "]: " << eigenvalues[k] << "\n";
        std::cout << "Eigenvector[" << k << "]: [ ";
        if (k < static_cast<int>(eigenvectors.size()))
            for (double v : eigenvectors[k]) std::printf("%9.6f, ", v);
        std::cout << " ] \n";
    }
}

void Jacobi::demo() {
    dimen = 3;
    eigenvalues.assign(3, 0.0);
    eigenvectors.assign(3, vector<double>());
    matrix.assign(3, vector<double>());
    debug = false;
    e = 0.00001;
    matrix[0] = {2, -1, 0};
    matrix[1] = {-1, 2, -1};
    matrix[2] = {0, -1, 2};
    printMatrix();
    jacobi();
    printEigen();
}

// --- fixed-size solve for the structure tensors

int jacobi3(const double matrix[3][3], double e, double evalue[3], double evector[3][3]) {
    double a[3][3], t[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            a[r][c] = matrix[r][c];
            t[r][c] = r == c ? 1.0 : 0.0;
        }
    const long cap = Jacobi::maxRotations(3);
    int rotations = 0;
    for (;;) {
        // Largest off-diagonal magnitude, visited in row-major order as Jacobi::max does.
        double m = a[0][1];
        int i = 0, j = 1;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                if (r == c) continue;
                if (std::fabs(a[r][c]) > m) {
                    m = std::fabs(a[r][c]);
                    i = r;
                    j = c;
                }
            }
        if (!(m >= e)) break;
        if (rotations >= cap) break;
        const double phi = std::atan2(2 * a[i][j], a[i][i] - a[j][j]) / 2;
        const double c = std::cos(phi);
        const double s = std::sin(phi);

        double n[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        n[i][i] = a[i][i] * c * c + a[j][j] * s * s + 2 * a[i][j] * c * s;
        n[j][j] = a[i][i] * s * s + a[j][j] * c * c - 2 * a[i][j] * c * s;
        n[i][j] = (a[j][j] - a[i][i]) * s * c + (c * c - s * s) * a[i][j];
        n[j][i] = n[i][j];
        // With two distinct indices out of 0, 1 and 2, the third is 3 minus both: i = 0, j = 2
        // gives k = 1.
        const int k = 3 - i - j;  // the third index
        n[i][k] = a[i][k] * c + a[j][k] * s;
        n[j][k] = a[j][k] * c - a[i][k] * s;
        n[k][i] = a[i][k] * c + a[j][k] * s;
        n[k][j] = a[j][k] * c - a[i][k] * s;
        n[k][k] = a[k][k];

        double rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        rot[i][i] = c;
        rot[j][j] = c;
        rot[i][j] = -s;
        rot[j][i] = s;
        double p[3][3];
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y) {
                double sum = 0;
                for (int z = 0; z < 3; ++z) sum += t[x][z] * rot[z][y];
                p[x][y] = sum;
            }
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y) {
                a[x][y] = n[x][y];
                t[x][y] = p[x][y];
            }
        ++rotations;
    }
    for (int r = 0; r < 3; ++r) {
        evalue[r] = a[r][r];
        for (int y = 0; y < 3; ++y) evector[r][y] = t[y][r];
    }
    // A matrix already within tolerance returns 0, with evalue set to its diagonal and evector to
    // the identity.
    return rotations;
}
