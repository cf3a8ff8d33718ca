// One unit's draw of its missing outcomes under one set of parameters,
// given its observed data: first its coefficients b from their conditional
// normal given everything the unit holds, then its missing level-2
// residuals given b and the observed ones (an observed residual is kept as
// it is), then each record's missing errors given b and the record's
// observed outcomes. A missing outcome is its mean given the draws plus its
// drawn error; a missing level-2 outcome is its mean plus its drawn
// residual. The normals come from the unit's own stream in that order:
// qRC for b, then the missing level-2 outcomes, then the missing outcomes
// of each record, kind R then kind C, records in store order. The records
// with every outcome observed enter through the unit's sums.
#pragma once

#include <cstddef>

#include "data/unit_store.h"
#include "impute/counter_rng.h"
#include "impute/draw_constants.h"
#include "impute/unit_sums.h"
#include "profile/dims.h"

namespace mlfs {

// Writes the unit's nY2 level-2 outcomes to y2 and its records' outcomes
// to yR and yC (nY per record, at the records' store positions), missing
// ones drawn, observed ones copied unless copy_observed is false (the
// arrays hold them from an earlier draw: the observed outcomes of a unit's
// records are the same in every imputation). The level-2 outcomes are
// written whole. Returns false when the unit's Del
// (the inverse covariance of b given its data) is not positive definite.
bool draw_unit(const Dims& dm, const UnitStore& store, size_t u, const DrawConstants& dc,
               const UnitSums& sums, NormalStream& z, double* y2, double* yR, double* yC,
               bool copy_observed = true);

}  // namespace mlfs
