// Vector and matrix templates of the numerical routines and their fatal error report.
#ifndef QUORVANEL_NR_NRUTIL_NR_H
#define QUORVANEL_NR_NRUTIL_NR_H

#include <string>

namespace NR {

// Prints the report on standard error and ends the run with status 1.
[[noreturn]] void nrerror(const std::string error_text);

}  // namespace NR

template <class T>
inline void SWAP(T& a, T& b) {
    T dum = a;
    a = b;
    b = dum;
}

// A vector of nn elements, 0-based, without bounds checks.
template <class T>
class NRVec {
public:
    NRVec() : nn(0), v(nullptr) {}
    explicit NRVec(int n) : nn(checkedLength(n)), v(nn > 0 ? new T[nn] : nullptr) {}
    NRVec(const T& a, int n) : NRVec(n) {
        for (int i = 0; i < nn; ++i) v[i] = a;
    }
    NRVec(const T* a, int n) : NRVec(n) {
        for (int i = 0; i < nn; ++i) v[i] = a[i];
    }
    NRVec(const NRVec& rhs) : NRVec(rhs.v, rhs.nn) {}
    NRVec& operator=(const NRVec& rhs) {
        if (this != &rhs) {
            NRVec copy(rhs);
            swap(copy);
        }
        return *this;
    }
    // Fills every element with a.
    NRVec& operator=(const T& a) {
        for (int i = 0; i < nn; ++i) v[i] = a;
        return *this;
    }
    ~NRVec() { delete[] v; }

    T& operator[](const int i) { return v[i]; }
    const T& operator[](const int i) const { return v[i]; }
    int size() const { return nn; }

private:
    static int checkedLength(int n) {
        if (n < 0) NR::nrerror("NRVec: negative length");
        return n;
    }
    void swap(NRVec& o) {
        SWAP(nn, o.nn);
        SWAP(v, o.v);
    }

    int nn;
    T* v;
};

// An nn x mm matrix in one block, a[i][j] being row i, column j, without bounds checks.
template <class T>
class NRMat {
public:
    NRMat() : nn(0), mm(0), v(nullptr) {}
    NRMat(int n, int m) : nn(checkedCount(n)), mm(checkedCount(m)), v(nullptr) {
        if (nn == 0) return;
        v = new T*[nn];
        const long long nel = static_cast<long long>(nn) * mm;
        v[0] = nel > 0 ? new T[nel] : nullptr;
        for (int i = 1; i < nn; ++i) v[i] = v[i - 1] + mm;
    }
    NRMat(const T& a, int n, int m) : NRMat(n, m) {
        for (int i = 0; i < nn; ++i)
            for (int j = 0; j < mm; ++j) v[i][j] = a;
    }
    // Row-major values.
    NRMat(const T* a, int n, int m) : NRMat(n, m) {
        for (int i = 0; i < nn; ++i)
            for (int j = 0; j < mm; ++j) v[i][j] = *a++;
    }
    NRMat(const NRMat& rhs) : NRMat(rhs.nn, rhs.mm) {
        for (int i = 0; i < nn; ++i)
            for (int j = 0; j < mm; ++j) v[i][j] = rhs.v[i][j];
    }
    NRMat& operator=(const NRMat& rhs) {
        if (this != &rhs) {
            NRMat copy(rhs);
            swap(copy);
        }
        return *this;
    }
    // Fills every element with a.
    NRMat& operator=(const T& a) {
        for (int i = 0; i < nn; ++i)
            for (int j = 0; j < mm; ++j) v[i][j] = a;
        return *this;
    }
    ~NRMat() {
        if (v != nullptr) {
            delete[] v[0];
            delete[] v;
        }
    }

    T* operator[](const int i) { return v[i]; }
    const T* operator[](const int i) const { return v[i]; }
    int nrows() const { return nn; }
    int ncols() const { return mm; }

private:
    static int checkedCount(int n) {
        if (n < 0) NR::nrerror("NRMat: negative size");
        return n;
    }
    void swap(NRMat& o) {
        SWAP(nn, o.nn);
        SWAP(mm, o.mm);
        SWAP(v, o.v);
    }

    int nn;
    int mm;
    T** v;
};

#endif
