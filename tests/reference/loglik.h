#pragma once

#include "reference/records.h"

using namespace mlfs;

// The unit's log-likelihood contribution: the log normal density of its
// observed values, from the moments of the unit's steps. Writes nothing.
double cluster_loglik(const L2Unit* L);
