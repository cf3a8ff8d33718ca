#pragma once

#include "cluster/parameter_set.h"
#include "reference/records.h"

using namespace mlfs;

// One unit's part of a pass, in its fixed order: the conditional moments,
// then the score vector Sj, all from the working values of the pass.
// Returns the unit's log-likelihood contribution.
double run_unit_steps(L2Unit* L, const ParameterSet& ps);
