#pragma once

#include "data/unit_store.h"

namespace mlfs {

// Data counts for the report: those of the readers, and those summed over
// the unit list.
struct UnitCounts {
    int n1Rval = 0, n1Cval = 0, n2val = 0;  // observed kind-R, kind-C and level-2 values
    int maxn1R = 0, maxn1C = 0;             // most records of a kind in one unit
    int J = 0, NR = 0, NC = 0;              // level-2 units, kind-R and kind-C records
};

UnitCounts count_units(const UnitStore& store);

}  // namespace mlfs
