/*
 * Prints a block through fprintf, leaving a space after each value, the last one included.
 */
#include <cstdio>

#include "matrix/ops.h"

namespace mlfs {

void mat_fprint(std::FILE* file, const double* A, int m, int n) {
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) std::fprintf(file, "%15.10f ", A[static_cast<long>(i) * n + j]);
        std::fprintf(file, "\n");
    }
}

}  // namespace mlfs
