// A small dense matrix of doubles, counted from 1, whose element access checks its bounds.
#ifndef QUORVANEL_MATRIX_H
#define QUORVANEL_MATRIX_H

class Matrix {
public:
    // An empty 0 x 0 matrix; it owns no elements and every access fails its bounds check.
    Matrix();
    // nR x nC, zero-filled.
    Matrix(int nR, int nC);
    Matrix(const Matrix& mat);
    // Deep copy; the matrix takes the shape of mat.
    Matrix& operator=(const Matrix& mat);
    ~Matrix();

    int nRow() const { return nRow_; }
    int nCol() const { return nCol_; }
    double& operator()(int i, int j);
    double operator()(int i, int j) const;
    void set(double value);

private:
    void copy(const Matrix& mat);

    int nRow_;
    int nCol_;
    double* data_;
};

#endif
