#include "data/observed_outcomes.h"

#include <string>
#include <vector>

#include "data/input_errors.h"
#include "data/outcome_masks.h"

namespace mlfs {

namespace {

// The union of the masks of the units' observed outcomes.
unsigned seen_in_units(const Dims& dm, const UnitStore& store) {
    unsigned m = 0;
    for (size_t u = 0; u < store.units.size(); ++u) m |= unit_mask(dm, store, u);
    return m;
}

// The same of the records of kind t (0 R, 1 C); a record with no observed
// outcome stands after its unit's first n1Rval (n1Cval).
unsigned seen_in_records(const Dims& dm, const UnitStore& store, int t) {
    unsigned m = 0;
    for (const UnitData& unit : store.units) {
        const int first = t == 0 ? unit.firstR : unit.firstC;
        const int n = t == 0 ? unit.n1Rval : unit.n1Cval;
        for (int r = 0; r < n; ++r) m |= record_mask(dm, store, t, static_cast<size_t>(first + r), unit, r);
    }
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
    check(seen_in_units(dm, store), dm.nY2, "level-2 outcomes", "unit", file_L2);
    check(seen_in_records(dm, store, 0), dm.R.nY, "kind-R outcomes", "record", file_L1R);
    check(seen_in_records(dm, store, 1), dm.C.nY, "kind-C outcomes", "record", file_L1C);
}

}  // namespace mlfs
