// Lower Cholesky factor of a symmetric positive-definite n x n block and the
// inverse and determinant built on it. The pivot test (strictly above 1e-20,
// NaN fails) is the system's only test of positive definiteness.
#pragma once

// L = lower factor of x (only the lower triangle of x is read). Returns 1 on
// success; on a failing pivot prints the failing row and returns 0. n < 1: 1.
int chol(const double* x, double* L, int n);
// X (n x n) = inverse of L*L', both triangles computed column by column.
void chol_inverse(const double* L, double* X, int n);
// Product of the squared diagonal of L: det(L*L').
double chol_det(const double* L, int n);
// det(A), or 0.0 when n < 1 or A is not positive definite.
double pd_det(const double* A, int n);
// Ainv = inverse of A; returns 1, or 0 (Ainv untouched) when n < 1 or A fails.
int pd_inverse(const double* A, double* Ainv, int n);
// pd_inverse with the same numbers, but silent: a failure is only returned.
int pd_inverse_quiet(const double* A, double* Ainv, int n);
// Ainv = inverse of A and returns det(A); 0.0 (Ainv untouched) on failure.
double pd_inverse_det(const double* A, double* Ainv, int n);
