// The one place where the computations at the final estimates meet the
// record layout of the run: the unit list walked in order, each unit
// described by a UnitView.
#pragma once

#include <vector>

#include "cluster/unit_hessian.h"
#include "data/records.h"
#include "update/observed_information.h"

// Storage for the observed records of one unit, reused from unit to unit.
struct UnitViewBuffer {
    std::vector<ObservedRecord> R, C;
};

// The unit's input values: its level-2 outcome, covariates and designs, and
// its observed records of both kinds in list order. Valid while L and buf are.
UnitView fill_unit_view(const L2Unit* L, UnitViewBuffer& buf);

// Adds every unit of the list, in list order, into sums at pt. Returns
// nullptr, or the id of the first unit whose Del is not positive definite
// (in *bad_id) and the reason.
const char* sum_unit_information(const L2Unit* head, const InformationPoint& pt,
                                 InformationSums& sums, int* bad_id);
