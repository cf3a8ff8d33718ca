/*
 * Computes the dense products from one plain triple loop: the longer forms call mat_mult in turn,
 * with Scratch holding an intermediate where one is needed, and the subtracting forms build the
 * product in the output itself. Outputs are written while inputs are still being read, so an
 * output block must not overlap an input.
 */
#include "matrix/ops.h"
#include "matrix/scratch.h"

namespace mlfs {

void mat_mult(const double* A, const double* B, double* C, int m, int n, int p) {
    for (int i = 0; i < m; ++i) {
        const double* a = A + static_cast<long>(i) * n;
        for (int j = 0; j < p; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s = s + a[k] * B[static_cast<long>(k) * p + j];
            C[static_cast<long>(i) * p + j] = s;
        }
    }
}

void mat_mult3(const double* A, const double* B, const double* C, double* D, int m, int n,
               int p, int q) {
    Scratch T(static_cast<long>(m) * p);
    mat_mult(A, B, T.get(), m, n, p);
    mat_mult(T.get(), C, D, m, p, q);
}

void mat_xtax(const double* A, const double* X, double* C, int n, int m) {
    Scratch T(static_cast<long>(m) * n);
    mat_transpose(X, T.get(), n, m);
    mat_mult3(T.get(), A, X, C, m, n, n, m);
}

// Both triangles are computed; entries (i,k) and (k,i) multiply the same pairs in the same order,
// so C is exactly symmetric.
void mat_aat(const double* A, double* C, int m, int n) {
    for (int i = 0; i < m; ++i)
        for (int k = 0; k < m; ++k) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                s = s + A[static_cast<long>(k) * n + j] * A[static_cast<long>(i) * n + j];
            C[static_cast<long>(i) * m + k] = s;
        }
}

void mat_sub_mult3(double* D, const double* Q, const double* R, const double* S,
                   const double* T, int m, int n, int a) {
    if (a < 1) {
        mat_copy(Q, D, m, n);
        return;
    }
    // D holds the product before Q is read, so D and Q must be separate blocks.
    mat_mult3(R, S, T, D, m, a, a, n);
    mat_scale(-1.0, D, m, n);
    mat_add_to(Q, D, m, n);
}

void mat_sub_mult(const double* P, const double* Q, const double* R, double* S, int m, int a) {
    mat_mult(Q, R, S, m, a, 1);
    mat_scale(-1.0, S, m, 1);
    mat_add_to(P, S, m, 1);
}

}  // namespace mlfs
