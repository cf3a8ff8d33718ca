/*
 * Allocates a matrix as one zeroed element block plus a table of row pointers into it, and
 * releases both through m[0] and m.
 */
#include "matrix/matrix.h"

#include <cstdio>
#include <cstdlib>

#include "matrix/fault.h"

namespace mlfs {

Matrix alloc_mem(int rows, int cols) {
    if (rows < 1 || cols < 1) return nullptr;
    auto* block = static_cast<double*>(
        std::calloc(static_cast<size_t>(rows) * static_cast<size_t>(cols), sizeof(double)));
    if (block == nullptr) {
        fail(FaultKind::memory, "\ntemp alloc_mem failure!!!\n");
    }
    auto* m = static_cast<double**>(std::calloc(static_cast<size_t>(rows), sizeof(double*)));
    if (m == nullptr) {
        // fail throws, so the block has to be released first or it would leak.
        std::free(block);
        fail(FaultKind::memory, "\nalloc_mem failure!!!\n");
    }
    for (int i = 0; i < rows; ++i) m[i] = block + static_cast<size_t>(i) * cols;
    return m;
}

void free_mem(Matrix m) {
    if (m == nullptr) return;
    std::free(m[0]);
    std::free(m);
}

}  // namespace mlfs
