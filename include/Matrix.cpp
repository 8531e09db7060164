/*
 * Stores nRow × nCol doubles in one heap block in row-major order, read and written through
 * 1-based (i, j) indices whose bounds are asserted. Copying is deep: the copy constructor and
 * assignment both go through copy, which allocates a fresh block after the old one is released.
 */
#include "Matrix.h"

// The checks stay on in every build: a bad shape or index must stop the run, not read astray.
#include <cassert>

Matrix::Matrix() : nRow_(0), nCol_(0), data_(nullptr) {}

Matrix::Matrix(int nR, int nC) {
    assert(nR > 0 && nC > 0);
    nRow_ = nR;
    nCol_ = nC;
    // Element (i, j) lives at nCol·(i − 1) + (j − 1); in a 2 × 3 matrix, (2, 1) is entry 3.
    data_ = new double[static_cast<unsigned long>(nR) * static_cast<unsigned long>(nC)];
    assert(data_ != 0);
    set(0.0);
}

Matrix::Matrix(const Matrix& mat) : nRow_(0), nCol_(0), data_(nullptr) { copy(mat); }

// Without the self-assignment test, the block would be freed before copy reads it.
Matrix& Matrix::operator=(const Matrix& mat) {
    if (this != &mat) {
        delete[] data_;
        data_ = nullptr;
        copy(mat);
    }
    return *this;
}

Matrix::~Matrix() { delete[] data_; }

double& Matrix::operator()(int i, int j) {
    assert(i > 0 && i <= nRow_);
    assert(j > 0 && j <= nCol_);
    return data_[nCol_ * (i - 1) + (j - 1)];
}

double Matrix::operator()(int i, int j) const {
    assert(i > 0 && i <= nRow_);
    assert(j > 0 && j <= nCol_);
    return data_[nCol_ * (i - 1) + (j - 1)];
}

void Matrix::set(double value) {
    long n = static_cast<long>(nRow_) * nCol_;
    for (long k = 0; k < n; ++k) data_[k] = value;
}

void Matrix::copy(const Matrix& mat) {
    nRow_ = mat.nRow_;
    nCol_ = mat.nCol_;
    long n = static_cast<long>(nRow_) * nCol_;
    data_ = n > 0 ? new double[n] : nullptr;
    for (long k = 0; k < n; ++k) data_[k] = mat.data_[k];
}
