// Whether the unit result files of a run are complete and belong to its
// report: the estimator writes them with the report and puts all of them
// into place together, so a file that is missing, cut short or of another
// size means that the run did not finish, or that files of two runs were
// mixed.
#pragma once

#include "summary/report_header.h"
#include "summary/run_layout.h"

namespace mlfs {

// "l2res.out" must hold J lines of 1 + nY2 + d2 numbers (the ID, the level-2
// outcomes, uhat), "l1Rres.out" n1Rval lines of 1 + 2 nYR (the ID, the
// record's outcomes and residuals) and "l1Cres.out" (not with nYC = 0)
// n1Cval lines of 1 + 2 nYC, each line complete; throws SummaryError naming
// the first file that does not.
void check_result_files(const RunLayout& L, const RunHeader& header);

}  // namespace mlfs
