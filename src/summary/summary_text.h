// The summary as text for the console.
#pragma once

#include <string>
#include <vector>

#include "summary/boundary_check.h"
#include "summary/parameter_rows.h"
#include "summary/run_layout.h"
#include "summary/run_values.h"

namespace mlfs {

// The whole printout: header with the counts, passes and log-likelihood; the
// table of estimates by block; v2 as standard deviations and correlations;
// the boundary check with its flags.
std::string format_summary(const RunLayout& L, const RunValues& v,
                           const std::vector<ParamRow>& rows, const V2Scale& s,
                           const BoundaryCheck& b);

}  // namespace mlfs
