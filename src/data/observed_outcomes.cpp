/*
 * Finds outcomes without any data: the masks of all units or records are joined into one, and the
 * lowest clear bit among the expected outcomes goes to fail_with.
 */
#include "data/observed_outcomes.h"

#include <string>
#include <vector>

#include "data/input_errors.h"

namespace mlfs {

namespace {

// The union of the masks.
unsigned seen(const std::vector<unsigned char>& masks) {
    // An empty store gives 0, so every expected outcome then counts as missing.
    unsigned m = 0;
    for (unsigned char x : masks) m |= x;
    return m;
}

void check(unsigned mask, int n, const char* what, const char* where, const char* file) {
    // The message counts from 1: a union of 5 (binary 101) with n = 3 fails at k = 1, named
    // outcome 2.
    for (int k = 0; k < n; ++k)
        if (((mask >> k) & 1u) == 0)
            fail_with("\nOutcome " + std::to_string(k + 1) + " of the " + what + " in " + file +
                      " is missing in every " + where +
                      ": the model cannot be estimated without it!\n");
}

}  // namespace

void check_observed_outcomes(const Dims& dm, const UnitStore& store, const char* file_L2,
                             const char* file_L1R, const char* file_L1C) {
    check(seen(store.mask2), dm.nY2, "level-2 outcomes", "unit", file_L2);
    check(seen(store.maskR), dm.R.nY, "kind-R outcomes", "record", file_L1R);
    check(seen(store.maskC), dm.C.nY, "kind-C outcomes", "record", file_L1C);
}

}  // namespace mlfs
