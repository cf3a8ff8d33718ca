#include <cstdio>

#include "matrix/ops.h"

namespace mlfs {

void mat_append(std::string& out, const double* A, int m, int n) {
    char buf[512];  // "%15.10f " of the largest double is 321 characters
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            const int k = std::snprintf(buf, sizeof buf, "%15.10f ", A[static_cast<long>(i) * n + j]);
            out.append(buf, static_cast<size_t>(k));
        }
        out += '\n';
    }
}

}  // namespace mlfs
