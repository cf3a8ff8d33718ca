// One unit's part of a general pass: its conditional moments, its
// log-likelihood contribution and its score vector. The unit vector is
// u = (bR, bC, e2) ~ N(0, v2); a kind's record has y = D alp + Z (beta + b)
// + e with Z = I_nY (x) [1, z], D = I_nY (x) d and e ~ N(0, Sig). The unit's
// observed level-2 outcomes fix their residuals; the others, and the
// coefficients, are integrated out through the prior given them
// (GeneralLevel2) and the records' information. Every sum runs in index
// order from 0.0, records in store order.
#pragma once

#include "cluster/general_constants.h"
#include "cluster/unit_kernel.h"

namespace mlfs {

// Per record of a kind, nY (ehat, ro) and nY x nY (Eee) numbers each, from
// the unit's first record: E(e | data), ro = y_o - E(y_o | data) (0 at a
// missing outcome), E(e e' | data). Records with no observed outcome get
// ehat 0 and Eee Sig.
struct GeneralRecordOut {
    double* ehat;
    double* Eee;
    double* ro;
};

// u: the unit's list position in the store. failedDel (qRC x qRC), when
// given, receives Del when it is not positive definite.
UnitStatus general_unit_steps(const Dims& dm, const UnitStore& store, size_t u,
                              const GeneralConstants& gc, UnitOut& out, GeneralRecordOut outR,
                              GeneralRecordOut outC, double* failedDel = nullptr);

}  // namespace mlfs
