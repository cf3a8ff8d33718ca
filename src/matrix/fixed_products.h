// The toolkit's products for small dimensions: the same operations in the
// same order as mat_mult, mat_mult3 and mat_sub_mult3 (each sum starts from
// 0.0 and adds its terms with k ascending; a product of three is formed left
// to right), so they give the same doubles. A dimension is an int or a
// std::integral_constant; given as constants, the compiler sees the loop
// bounds and keeps the operands in registers. Cap bounds the elements of
// the intermediate product of three.
#pragma once

#include <cmath>

namespace mlfs {

namespace fixed {

// C (M x P) = A (M x N) * B (N x P).
template <class M, class N, class P>
inline void mult(const double* A, const double* B, double* C, M m, N n, P p) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < p; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s = s + A[i * n + k] * B[k * p + j];
            C[i * p + j] = s;
        }
}

// D (M x Q) = (A (M x N) * B (N x P)) * C (P x Q).
template <int Cap, class M, class N, class P, class Q>
inline void mult3(const double* A, const double* B, const double* C, double* D, M m, N n, P p,
                  Q q) {
    double T[Cap];
    mult(A, B, T, m, n, p);
    mult(T, C, D, m, p, q);
}

// D (M x Nn) = Q - R (M x A) * S (A x A) * T (A x Nn): the product, scaled
// by -1, then Q added.
template <int Cap, class M, class Nn, class A>
inline void sub_mult3(double* D, const double* Q, const double* R, const double* S,
                      const double* T, M m, Nn nn, A a) {
    mult3<Cap>(R, S, T, D, m, a, a, nn);
    for (int i = 0; i < m * nn; ++i) D[i] = -1.0 * D[i];
    for (int i = 0; i < m * nn; ++i) D[i] = D[i] + Q[i];
}

template <class N>
inline bool all_finite(const double* A, N n) {
    bool ok = true;
    for (int i = 0; i < n; ++i) ok = ok && std::isfinite(A[i]);
    return ok;
}

}  // namespace fixed

}  // namespace mlfs
