// The first five lines of a run's report: the data counts, the passes and
// the log-likelihoods of the last pass, as the programs write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mlfs {

struct ReportHead {
    int iter = 0;                        // passes
    int NR = 0, NC = 0, J = 0;           // kind-R records, kind-C records, level-2 units
    int n1Rval = 0, n1Cval = 0, n2val = 0;  // observed kind-R, kind-C and level-2 outcome values
    int maxn1R = 0, maxn1C = 0;          // most kind-R and kind-C records in one unit
    double newlogl = 0, logl = 0;        // log-likelihoods of the last two passes
    double diff = 0, Dpar = 0;           // their difference as printed, the last parameter change
};

// The lines of `text` without their line ends (and a carriage return
// before one); a last line without a line end counts, an empty text has
// one empty line.
std::vector<std::string> text_lines(std::string_view text);

// Reads "", "Iter. #%d: NR=%d, NC=%d, J=%d, n1Rval=%d, n1Cval=%d, n2val=%d,
// maxn1R=%d, maxn1C=%d", 75 '=', "", "newlogl: %f, logl: %f, newlogl-logl:
// %f, Dpar: %f" from the first five of `lines` into h. Returns 0, or the
// first line (1 to 5) that is not as written (a missing line counts as
// empty), h then partly written.
int parse_report_head(const std::vector<std::string>& lines, ReportHead& h);

}  // namespace mlfs
