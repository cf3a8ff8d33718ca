// Products that leave out terms with an exact zero factor. A sum that starts
// from +0.0 and adds its terms in order is never -0.0, so adding a term that
// is +0.0 or -0.0 leaves it unchanged; a term a*b with a == 0 is such a term
// whenever b is finite. Leaving those terms out therefore gives the same
// double as mat_mult, bit for bit, under the stated finiteness condition.
// The callers use them for the block-diagonal level-2 design, whose entries
// are mostly zero.
#pragma once

namespace mlfs {

// True when all n elements of A are finite.
bool all_finite(const double* A, long n);

// C (m x p) = A (m x n) * B (n x p), skipping terms whose A factor is zero.
// Exact (equal to mat_mult) when every element of B is finite.
void mat_mult_zero_left(const double* A, const double* B, double* C, int m, int n, int p);

// C (m x p) = A (m x n) * B (n x p), skipping terms whose B factor is zero.
// Exact (equal to mat_mult) when every element of A is finite.
void mat_mult_zero_right(const double* A, const double* B, double* C, int m, int n, int p);

// The two products of mat_mult3 for a sparse left factor A and a sparse
// right factor C, each the same double as mat_mult whatever the inputs (the
// zero-skipping is used only where its finiteness condition holds):
// T (m x p) = A (m x n) * B (n x p), then D (m x q) = T * C (p x q).
// A caller with two right factors forms T once.
void mat_mult_sparse_left(const double* A, const double* B, double* T, int m, int n, int p);
void mat_mult_sparse_right(const double* T, const double* C, double* D, int m, int p, int q);

// D (m x q) = (A (m x n) * B (n x p)) * C (p x q), as mat_mult3, through
// the two products above.
void mat_mult3_sparse_outer(const double* A, const double* B, const double* C, double* D, int m,
                            int n, int p, int q);

}  // namespace mlfs
