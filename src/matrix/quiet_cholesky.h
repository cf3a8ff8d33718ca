// Cholesky factor and inverse of a symmetric matrix that may fail without a
// word: for the checks whose failure is an answer rather than a fatal
// condition. A pivot counts only when it is a finite number above 1e-12
// times its diagonal element, so a matrix that is singular up to rounding
// fails too.
#pragma once

namespace mlfs {

// L (n x n, lower, upper zeroed) = factor of A (only the lower triangle of A
// is read). Returns -1, or the first row whose pivot fails.
[[nodiscard]] int quiet_cholesky(const double* A, double* L, int n);
// Ainv (n x n) = inverse of A through its factor; returns -1, or the row at
// which the factor failed (Ainv then untouched).
[[nodiscard]] int quiet_pd_inverse(const double* A, double* Ainv, int n);

}  // namespace mlfs
