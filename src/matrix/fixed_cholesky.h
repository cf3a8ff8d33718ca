// The Cholesky factor, inverse and determinant of chol, chol_inverse and
// chol_det for small orders, with the same operations in the same order and
// the same pivot test, but silent: a failure is only returned. A caller
// that must report the failure repeats it with the toolkit's pd_inverse,
// which prints chol's lines. The order is an int or a std::integral_constant
// (see fixed_products.h); Cap bounds the elements of the work matrix.
#pragma once

#include <cmath>

namespace mlfs {

namespace fixed {

// L (N x N, lower) = Cholesky factor of x. Returns -1, or (as chol does) the
// first row whose pivot is not > 1e-20.
template <class N>
[[nodiscard]] inline int chol(const double* x, double* L, N n) {
    for (int i = 0; i < n; ++i) {
        double* Li = L + i * n;
        for (int j = 0; j < i; ++j) {
            const double* Lj = L + j * n;
            double s = x[i * n + j];
            for (int k = 0; k < j; ++k) s = s - Li[k] * Lj[k];
            Li[j] = s / Lj[j];
        }
        double pivot = x[i * n + i];
        for (int k = 0; k < i; ++k) pivot = pivot - Li[k] * Li[k];
        if (!(pivot > 1e-20)) return i;
        Li[i] = std::sqrt(pivot);
        for (int j = i + 1; j < n; ++j) Li[j] = 0.0;
    }
    return -1;
}

// X (N x N) = inverse of L L'.
template <int Cap, class N>
inline void chol_inverse(const double* L, double* X, N n) {
    double W[Cap];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = (j == i) ? 1.0 : 0.0;
            for (int k = 0; k < j; ++k) s = s - W[k * n + i] * L[j * n + k];
            W[j * n + i] = s / L[j * n + j];
        }
    for (int i = 0; i < n; ++i)
        for (int k = n - 1; k >= 0; --k) {
            double s = W[k * n + i];
            for (int m = n - 1; m > k; --m) s = s - L[m * n + k] * X[m * n + i];
            X[k * n + i] = s / L[k * n + k];
        }
}

// The determinant of L L'.
template <class N>
inline double chol_det(const double* L, N n) {
    double d = 1.0;
    for (int i = 0; i < n; ++i) {
        double Lii = L[i * n + i];
        d = d * (Lii * Lii);
    }
    return d;
}

}  // namespace fixed

}  // namespace mlfs
