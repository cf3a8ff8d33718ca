// Elementwise operations, products and printing on element blocks.
// Dimensions are ints; "overwritten" outputs are fully written, the *_to and
// *_from forms accumulate into their second argument.
#pragma once

#include <cstdio>
#include <string>

namespace mlfs {

// A (m x n) = 0.
void mat_zero(double* A, int m, int n);
// B (m x n) = A; source first.
void mat_copy(const double* A, double* B, int m, int n);
// B (n x m) = transpose of A (m x n).
void mat_transpose(const double* A, double* B, int m, int n);
// A (m x n) = s * A, in place.
void mat_scale(double s, double* A, int m, int n);
// C = A + B, all m x n.
void mat_add(const double* A, const double* B, double* C, int m, int n);
// C = A - B, all m x n.
void mat_sub(const double* A, const double* B, double* C, int m, int n);
// B = B + A, all m x n.
void mat_add_to(const double* A, double* B, int m, int n);
// B = B - A, all m x n.
void mat_sub_from(const double* A, double* B, int m, int n);
// C (m x p) = A (m x n) * B (n x p); each sum starts from 0.0, k ascending.
void mat_mult(const double* A, const double* B, double* C, int m, int n, int p);
// D (m x q) = (A (m x n) * B (n x p)) * C (p x q), formed left to right.
void mat_mult3(const double* A, const double* B, const double* C, double* D, int m, int n,
               int p, int q);
// C (m x m) = X' * A * X with A n x n and X n x m.
void mat_xtax(const double* A, const double* X, double* C, int n, int m);
// C (m x m) = A * A' for A m x n.
void mat_aat(const double* A, double* C, int m, int n);
// D (m x n) = Q - R*S*T (R m x a, S a x a, T a x n), computed as the product,
// scaled by -1, then Q added; D = Q when a < 1. Output first.
void mat_sub_mult3(double* D, const double* Q, const double* R, const double* S,
                   const double* T, int m, int n, int a);
// S (m x 1) = P - Q*R (Q m x a, R a x 1): product, scaled by -1, P added.
void mat_sub_mult(const double* P, const double* Q, const double* R, double* S, int m, int a);
// V (vrows x n) = 0, then row i of Q (m x n) added into row idx[i], i ascending.
void mat_scatter_rows(const int* idx, const double* Q, double* V, int vrows, int m, int n);
// v (m*n) = the columns of A (m x n) stacked: v[j*m + i] = A[i][j].
void mat_vec(const double* A, double* v, int m, int n);
// Writes A (m x n) with "%15.10f " per element, one line per row.
void mat_fprint(std::FILE* file, const double* A, int m, int n);
// The same text appended to `out`.
void mat_append(std::string& out, const double* A, int m, int n);

}  // namespace mlfs
