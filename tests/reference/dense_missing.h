// The distribution that a unit's imputations must follow, the slow and
// obvious way: every outcome cell of the unit, observed or not, is
// m + A u + e with u ~ N(0, v2) and e the records' errors, so all cells
// are jointly N(m, A v2 A' + E), and the missing cells given the observed
// ones are N(m_m + S_mo S_oo^-1 (y_o - m_o), S_mm - S_mo S_oo^-1 S_om).
// Cells are in the order the draws write them: the unit's level-2
// outcomes, then each record's outcomes, kind R then kind C, store order.
#pragma once

#include <vector>

#include "data/unit_store.h"
#include "support/general_data.h"

namespace mlfs {

struct DenseMissing {
    std::vector<int> cell;     // the missing cells' places among all of the unit's cells
    std::vector<double> mean;  // their conditional mean
    std::vector<double> cov;   // and covariance, row-major
};

DenseMissing dense_missing(const RuntimeDims& dm, const UnitStore& store, size_t u,
                           const GeneralParams& p);

}  // namespace mlfs
