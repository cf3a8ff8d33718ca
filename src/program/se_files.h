// Standard errors from the observed information, asked for with the
// environment variable MLFS_SE=observed: after the run, <name>.vcov_observed
// (the inverse of the negative Hessian of the log-likelihood at the final
// estimates) and <name>.vcov_robust (the sandwich H^-1 B H^-1), each npar
// rows of npar numbers in the layout of S2I, after a first line that ties
// them to the final-value files of the run (data/estimates_checksum.h).
#pragma once

#include <string>
#include <vector>

#include "profile/dims.h"
#include "program/run_names.h"

namespace mlfs {

// False when MLFS_SE is unset, true when it is "observed"; any other value
// ends the run with a message and exit status 1.
bool observed_se_requested();

// Writes the two files of the covariances that fit/estimate_covariances.h
// formed; when it could not (`why` not empty: the negative Hessian is not
// positive definite), prints one line that says why and writes neither (an
// older copy of either is removed).
void write_se_files(const Dims& dm, const RunNames& names, const std::vector<double>& observed,
                    const std::vector<double>& robust, const std::string& why);

}  // namespace mlfs
