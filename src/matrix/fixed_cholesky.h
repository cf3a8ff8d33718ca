// The Cholesky factor, inverse and determinant of chol, chol_inverse and
// chol_det for an order fixed at compile time, with the same operations in
// the same order and the same pivot test, but silent: a failure is only
// returned. A caller that must report the failure repeats it with the
// toolkit's pd_inverse, which prints chol's lines.
#pragma once

#include <cmath>

namespace fixed {

// L (N x N, lower) = Cholesky factor of x; false when a pivot is not > 1e-20.
template <int N>
inline bool chol(const double* x, double* L) {
    for (int i = 0; i < N; ++i) {
        double* Li = L + i * N;
        for (int j = 0; j < i; ++j) {
            const double* Lj = L + j * N;
            double s = x[i * N + j];
            for (int k = 0; k < j; ++k) s = s - Li[k] * Lj[k];
            Li[j] = s / Lj[j];
        }
        double pivot = x[i * N + i];
        for (int k = 0; k < i; ++k) pivot = pivot - Li[k] * Li[k];
        if (!(pivot > 1e-20)) return false;
        Li[i] = std::sqrt(pivot);
        for (int j = i + 1; j < N; ++j) Li[j] = 0.0;
    }
    return true;
}

// X (N x N) = inverse of L L'.
template <int N>
inline void chol_inverse(const double* L, double* X) {
    double W[N * N];
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            double s = (j == i) ? 1.0 : 0.0;
            for (int k = 0; k < j; ++k) s = s - W[k * N + i] * L[j * N + k];
            W[j * N + i] = s / L[j * N + j];
        }
    for (int i = 0; i < N; ++i)
        for (int k = N - 1; k >= 0; --k) {
            double s = W[k * N + i];
            for (int m = N - 1; m > k; --m) s = s - L[m * N + k] * X[m * N + i];
            X[k * N + i] = s / L[k * N + k];
        }
}

// The determinant of L L'.
template <int N>
inline double chol_det(const double* L) {
    double d = 1.0;
    for (int i = 0; i < N; ++i) {
        double Lii = L[i * N + i];
        d = d * (Lii * Lii);
    }
    return d;
}

}  // namespace fixed
