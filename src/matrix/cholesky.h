// Lower Cholesky factor of a symmetric positive-definite n x n block and the
// inverse and determinant built on it. The pivot test (strictly above 1e-20,
// NaN fails) is the system's only test of positive definiteness. A failing
// factor describes itself, when `lines` is given, by appending the lines of
// chol: the failing row, its pivot and diagonal element, and the row's
// elements left of the diagonal.
#pragma once

#include <string>

namespace mlfs {

// L = lower factor of x (only the lower triangle of x is read). Returns -1,
// or the first row whose pivot fails, its lines appended to `lines` (as
// quiet_cholesky answers, matrix/quiet_cholesky.h). n < 1: -1.
[[nodiscard]] int chol(const double* x, double* L, int n, std::string* lines = nullptr);
// X (n x n) = inverse of L*L', both triangles computed column by column.
void chol_inverse(const double* L, double* X, int n);
// Product of the squared diagonal of L: det(L*L').
double chol_det(const double* L, int n);
// det(A), or 0.0 when n < 1 or A is not positive definite.
double pd_det(const double* A, int n, std::string* lines = nullptr);
// Ainv = inverse of A; returns 1, or 0 (Ainv untouched) when n < 1 or A fails.
int pd_inverse(const double* A, double* Ainv, int n, std::string* lines = nullptr);
// Ainv = inverse of A and returns det(A); 0.0 (Ainv untouched) on failure.
double pd_inverse_det(const double* A, double* Ainv, int n, std::string* lines = nullptr);

}  // namespace mlfs
