// The final values of a finished run, read from its output files.
#pragma once

#include <vector>

#include "summary/report_header.h"
#include "summary/run_layout.h"
#include "summary/se_choice.h"

namespace mlfs {

struct RunValues {
    RunHeader header;          // counts and log-likelihoods from the report
    int passes;                // from the pass-count file
    std::vector<double> alpha; // nalpha fixed effects
    // Level-1 error covariances of kind R (nYR x nYR) and kind C (nYC x
    // nYC; empty with nYC = 0), row-major; one number each in the first model.
    std::vector<double> sgRR, sgCC;
    std::vector<double> v2;    // d2 x d2 level-2 covariance, row-major
    std::vector<double> S2I;   // npar x npar inverse of the score outer-product sum
    SeSource se;               // the covariance the standard errors come from: S2I after reading
};

// Reads the report first (an empty one means the run stopped), then the
// pass count, alpha, sgRR, sgCC (not with nYC = 0), v2 and S2I, each of the
// size of the layout, then checks the unit result
// files. Every fault throws SummaryError naming its file: a missing or empty
// file, a wrong count of numbers, a token that is not a number, a pass count
// that differs from the report's, a result file that is missing, cut short
// or of another run's size.
RunValues read_run(const RunLayout& L);

}  // namespace mlfs
