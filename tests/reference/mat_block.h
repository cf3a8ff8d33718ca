#pragma once

// P ((r1 + r2) x (c1 + c2)) = [[A, B], [C, D]] with A r1 x c1, B r1 x c2,
// C r2 x c1 and D r2 x c2; P overwritten.
void mat_block(const double* A, const double* B, const double* C, const double* D, double* P,
               int r1, int c1, int c2, int r2);
