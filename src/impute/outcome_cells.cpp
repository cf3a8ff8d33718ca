/*
 * Walks the mask from bit 0 up, so both position lists come out ascending.
 */
#include "impute/outcome_cells.h"

namespace mlfs {

OutcomeSplit split_outcomes(unsigned mask, int n) {
    OutcomeSplit s;
    for (int k = 0; k < n; ++k) {
        if ((mask >> k) & 1u)
            s.o[s.no++] = k;
        else
            s.m[s.nm++] = k;
    }
    return s;
}

}  // namespace mlfs
