// The outcomes of the store as cells: the observed and the missing
// outcomes of a mask (the masks themselves: data/outcome_masks.h).
#pragma once

#include "data/outcome_masks.h"

namespace mlfs {

// The positions of the observed and of the missing outcomes of a mask of n.
struct OutcomeSplit {
    int no = 0, nm = 0;
    int o[8] = {}, m[8] = {};
};
OutcomeSplit split_outcomes(unsigned mask, int n);

}  // namespace mlfs
