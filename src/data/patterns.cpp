/*
 * Picks observed rows, columns or both out of a row-major matrix by first listing the positions
 * marked '0' in the pattern. It also fills identity matrices, whose observed rows form a selection
 * matrix.
 */
#include "data/patterns.h"

#include "matrix/ops.h"

namespace mlfs {

void select_observed(const double* source, double* destination, const char* pattern, char mode,
                     int rows, int cols) {
    int idx[64];
    int a = 0;
    for (int j = 0; pattern[j] != '\0' && a < 64; ++j)
        if (pattern[j] == '0') idx[a++] = j;
    if (mode == 'r') {
        for (int i = 0; i < a; ++i)
            for (int j = 0; j < cols; ++j) destination[i * cols + j] = source[idx[i] * cols + j];
    } else if (mode == 'c') {
        // Rows of the result are a entries long, not cols: pattern "010" turns 7 8 9 into 7 9.
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < a; ++k) destination[r * a + k] = source[r * cols + idx[k]];
    } else {
        for (int i = 0; i < a; ++i)
            for (int k = 0; k < a; ++k) destination[i * a + k] = source[idx[i] * cols + idx[k]];
    }
}

void mat_identity(double* block, int m) {
    mat_zero(block, m, m);
    for (int i = 0; i < m; ++i) block[i * m + i] = 1.0;
}

}  // namespace mlfs
