/*
 * Copies four row-major blocks into one matrix, the upper pair first; P must not overlap the
 * inputs.
 */
#include "reference/mat_block.h"

void mat_block(const double* A, const double* B, const double* C, const double* D, double* P,
               int r1, int c1, int c2, int r2) {
    const int w = c1 + c2;
    for (int i = 0; i < r1; ++i) {
        for (int j = 0; j < c1; ++j) P[i * w + j] = A[i * c1 + j];
        for (int j = 0; j < c2; ++j) P[i * w + c1 + j] = B[i * c2 + j];
    }
    for (int i = 0; i < r2; ++i) {
        for (int j = 0; j < c1; ++j) P[(r1 + i) * w + j] = C[i * c1 + j];
        // With r1 = c2 = 1 and c1 = 2, D[0] lands at P[5].
        for (int j = 0; j < c2; ++j) P[(r1 + i) * w + c1 + j] = D[i * c2 + j];
    }
}
