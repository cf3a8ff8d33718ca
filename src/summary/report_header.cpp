/*
 * Reads a report's text once and fills a RunHeader from it in two scans. The first parses the
 * fixed opening lines and must succeed; the second picks up what a Newton finish or a REML fit
 * added. A fault in the opening lines ends in a SummaryError that names the file and line.
 */
#include "summary/report_header.h"

#include <vector>

#include "data/report_head.h"
#include "fit/run_lines.h"
#include "summary/number_file.h"
#include "summary/summary_error.h"

namespace mlfs {

namespace {

[[noreturn]] void bad_line(const std::string& name, int line, const char* expected) {
    throw SummaryError(name + ", line " + std::to_string(line) + ": expected " + expected +
                       "; this is not the report of a finished run");
}

}  // namespace

RunHeader read_report_header(const std::string& name) {
    std::string text = read_text_file(name);
    check_not_empty(name, text);
    const std::vector<std::string> lines = text_lines(text);
    ReportHead r;
    static const char* const expected[] = {
        "an empty line", "\"Iter. #...: NR=..., NC=..., J=..., n1Rval=..., ...\"", "a line of 75 '='",
        "an empty line", "\"newlogl: ..., logl: ..., newlogl-logl: ..., Dpar: ...\""};
    if (const int bad = parse_report_head(lines, r); bad != 0) bad_line(name, bad, expected[bad - 1]);
    RunHeader h{r.iter, r.NR, r.NC, r.J, r.n1Rval, r.n1Cval, r.n2val, r.maxn1R, r.maxn1C,
                r.newlogl, r.logl, r.diff, r.Dpar, -1, ""};
    // A Newton finish writes its line and the rank line into the report.
    RunLines after;
    scan_run_lines(lines, after);
    // Without a Newton finish the -1 set above stays, which add_header tests for.
    if (after.newton) h.newton_iterations = after.iterations;
    h.rank_line = after.rank_text;
    h.reml = after.reml;
    return h;
}

}  // namespace mlfs
