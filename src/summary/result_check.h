// Whether the unit result files of a run are complete and belong to its
// report: the estimator writes them with the report and puts all of them
// into place together, so a file that is missing, cut short or of another
// size means that the run did not finish, or that files of two runs were
// mixed.
#pragma once

#include "summary/report_header.h"
#include "summary/run_layout.h"

namespace mlfs {

// "l2res.out" must hold J lines of 2 + d2 numbers, "l1Rres.out" n1Rval and
// "l1Cres.out" n1Cval lines of 3, each line complete; throws SummaryError
// naming the first file that does not.
void check_result_files(const RunLayout& L, const RunHeader& header);

}  // namespace mlfs
