// The toolkit's products for dimensions fixed at compile time: the same
// operations in the same order as mat_mult, mat_mult3 and mat_sub_mult3
// (each sum starts from 0.0 and adds its terms with k ascending; a product
// of three is formed left to right), so they give the same doubles, but the
// compiler sees the loop bounds and keeps the operands in registers.
#pragma once

#include <cmath>

namespace fixed {

// C (M x P) = A (M x N) * B (N x P).
template <int M, int N, int P>
inline void mult(const double* A, const double* B, double* C) {
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < P; ++j) {
            double s = 0.0;
            for (int k = 0; k < N; ++k) s = s + A[i * N + k] * B[k * P + j];
            C[i * P + j] = s;
        }
}

// D (M x Q) = (A (M x N) * B (N x P)) * C (P x Q).
template <int M, int N, int P, int Q>
inline void mult3(const double* A, const double* B, const double* C, double* D) {
    double T[M * P];
    mult<M, N, P>(A, B, T);
    mult<M, P, Q>(T, C, D);
}

// D (M x Nn) = Q - R (M x A) * S (A x A) * T (A x Nn): the product, scaled
// by -1, then Q added.
template <int M, int Nn, int A>
inline void sub_mult3(double* D, const double* Q, const double* R, const double* S,
                      const double* T) {
    mult3<M, A, A, Nn>(R, S, T, D);
    for (int i = 0; i < M * Nn; ++i) D[i] = -1.0 * D[i];
    for (int i = 0; i < M * Nn; ++i) D[i] = D[i] + Q[i];
}

template <int N>
inline bool all_finite(const double* A) {
    bool ok = true;
    for (int i = 0; i < N; ++i) ok = ok && std::isfinite(A[i]);
    return ok;
}

}  // namespace fixed
