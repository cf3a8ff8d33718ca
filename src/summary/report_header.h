// The data counts, number of passes and log-likelihoods from the first lines
// of a run's report file.
#pragma once

#include <string>

namespace mlfs {

struct RunHeader {
    int iter;                  // number of passes
    int NR, NC, J;             // kind-R records, kind-C records, level-2 units
    int n1Rval, n1Cval, n2val; // observed kind-R, kind-C and level-2 outcome values
    int maxn1R, maxn1C;        // most kind-R and kind-C records in one unit
    double newlogl, logl;      // log-likelihoods of the last two passes
    double diff, Dpar;         // their difference as printed, last parameter change
    // A fit finished by Newton steps: its iterations among iter (else -1),
    // and the line on v2's rank when v2 is singular at the maximum ("" else).
    int newton_iterations = -1;
    std::string rank_line;
    // A REML fit (its report's line "REML criterion at convergence"): the
    // log-likelihoods are the REML log-likelihood.
    bool reml = false;
};

// Parses the first five lines of the report file `name`:
//   "", "Iter. #%d: NR=%d, NC=%d, J=%d, n1Rval=%d, n1Cval=%d, n2val=%d,
//   maxn1R=%d, maxn1C=%d", 75 '=', "", "newlogl: %f, logl: %f,
//   newlogl-logl: %f, Dpar: %f". Throws SummaryError naming the file and the
// line when the file is empty or these lines are not there. Further on, the
// lines "MLFS_ACCEL=newton: P passes, N Newton iterations, ..." and "v2 has
// rank r of d2 at the maximum" of a fit finished by Newton steps, and the
// REML line of a REML fit.
RunHeader read_report_header(const std::string& name);

}  // namespace mlfs
