// Every outcome must be observed somewhere: an outcome that is missing in
// every unit (or every record of its kind) has no data to estimate its mean
// and variance from. The same check for the first model's store and the
// general one (data/outcome_masks.h).
#pragma once

#include "data/unit_store.h"

namespace mlfs {

// Ends the run with a one-line message naming the first such outcome and
// its file (levels in the order level 2, kind R, kind C). The programs check
// the general model only: the first model's run keeps its own stop.
void check_observed_outcomes(const Dims& dm, const UnitStore& store, const char* file_L2,
                             const char* file_L1R, const char* file_L1C);

}  // namespace mlfs
