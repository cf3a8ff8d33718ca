/*
 * Compares the unit result files on disk with the layout's dimensions and the report's counts.
 * check_result_files works out the expected lines and fields for each file, and check_file throws
 * at the first mismatch, so a normal return means that the files it looked at passed.
 */
#include "summary/result_check.h"

#include <filesystem>
#include <string>

#include "data/number_text.h"
#include "summary/number_file.h"
#include "summary/summary_error.h"

namespace mlfs {

namespace {

void check_file(const RunLayout& L, const std::string& name, long expected, const char* what,
                int fields) {
    const std::string again = ": the run that wrote " + L.file_out +
                              " did not finish writing its files; run it again";
    if (!std::filesystem::exists(name)) throw SummaryError(name + " is missing" + again);
    std::string text;
    try {
        text = read_text_file(name);
    } catch (const SummaryError&) {
        throw SummaryError("cannot read " + name);
    }
    const LineFields s = line_fields(text, fields);
    // Tested before the field counts, so that a half-written last line is reported as a cut file
    // and not as one with too few fields.
    if (!s.ends_in_line)
        throw SummaryError(name + " is cut short in line " + std::to_string(s.lines + 1) + again);
    if (s.bad_line != 0)
        throw SummaryError(name + " line " + std::to_string(s.bad_line) + " holds " +
                           std::to_string(s.bad_fields) + " fields, not " +
                           std::to_string(fields) + again);
    // Reached only with well-formed lines, so a wrong count points to another run and not to an
    // interrupted one.
    if (s.lines != expected)
        throw SummaryError(name + " holds " + std::to_string(s.lines) + " lines, but " +
                           L.file_out + " reports " + std::to_string(expected) + " " + what +
                           ": the files come from different runs");
}

}  // namespace

void check_result_files(const RunLayout& L, const RunHeader& h) {
    // With nY2 = 1 and d2 = 3 a line has 1 + 1 + 3 = 5 fields.
    check_file(L, "l2res.out", h.J, "level-2 units", 1 + L.nY2 + L.d2);
    check_file(L, "l1Rres.out", h.n1Rval, "observed kind-R records", 1 + 2 * L.nYR);
    // One kind of record: no l1Cres.out (a run removes one of an earlier run).
    if (L.nYC > 0) check_file(L, "l1Cres.out", h.n1Cval, "observed kind-C records", 1 + 2 * L.nYC);
}

}  // namespace mlfs
