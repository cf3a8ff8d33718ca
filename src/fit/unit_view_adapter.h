// The one place where the computations at the final estimates meet the
// run's data: the units of the compact store in list order, each described
// by a UnitView.
#pragma once

#include <vector>

#include "cluster/unit_hessian.h"
#include "data/unit_store.h"
#include "update/observed_information.h"

namespace mlfs {

// Storage for one unit's designs and observed records, reused from unit to
// unit.
struct UnitViewBuffer {
    double XbetaR[Dims::KindR::cap_q * Dims::KindR::cap_k];
    double XbetaC[Dims::KindC::cap_q * Dims::KindC::cap_k];
    std::vector<double> ZR, ZC;  // the Z rows (1, then the z-covariates), q per record
    std::vector<ObservedRecord> R, C;
};

// The unit's input values: its level-2 outcome, covariates and designs, and
// its observed records of both kinds in list order. Valid while the store
// and buf are, and until buf is used for another unit.
UnitView fill_unit_view(const Dims& dm, const UnitStore& store, const UnitData& unit, UnitViewBuffer& buf);

// Adds every unit of the store, in list order, into sums at pt. Returns -1,
// or the list position of the first unit whose Del is not positive definite
// (the sums are then incomplete), as sum_general_information does.
long sum_unit_information(const Dims& dm, const UnitStore& store, const InformationPoint& pt,
                          InformationSums& sums);

}  // namespace mlfs
