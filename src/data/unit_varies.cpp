#include "data/unit_varies.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace mlfs {

int first_bad_unit(int n, const int* unit, int units) {
    for (int r = 0; r < n; ++r)
        if (unit[r] < 0 || unit[r] >= units) return r;
    return -1;
}

void unit_varies(int n, int p, const double* X, const int* unit, int units, int* varies) {
    // The first row of each unit, which every later row of it is held to.
    std::vector<int> first(static_cast<size_t>(units), -1);
    for (int r = 0; r < n; ++r) {
        int& f = first[static_cast<size_t>(unit[r])];
        if (f < 0) f = r;
    }
    for (int j = 0; j < p; ++j) {
        const double* x = X + static_cast<size_t>(j) * static_cast<size_t>(n);
        varies[j] = -1;
        for (int r = 0; r < n; ++r) {
            const double a = x[r], b = x[first[static_cast<size_t>(unit[r])]];
            // == holds 0.0 and -0.0 equal; NaN is held equal to NaN.
            if (!(a == b || (std::isnan(a) && std::isnan(b)))) {
                varies[j] = r;
                break;
            }
        }
    }
}

}  // namespace mlfs
