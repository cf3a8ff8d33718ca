/*
 * Parses the report's fixed opening lines strictly, then scans the whole text for two optional
 * lines about Newton steps. A mismatch in the opening throws with the file and line number, while
 * a missing optional line just leaves its default.
 */
#include "summary/report_header.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "summary/number_file.h"
#include "summary/summary_error.h"

namespace mlfs {

namespace {

// Text ending in a line end yields one more, empty line: "a\n" gives "a" and "". A trailing '\r'
// is dropped, so files with CRLF ends compare equal.
std::vector<std::string> first_lines(const std::string& text, size_t count) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (lines.size() < count && start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

[[noreturn]] void bad_line(const std::string& name, int line, const char* expected) {
    throw SummaryError(name + ", line " + std::to_string(line) + ": expected " + expected +
                       "; this is not the report of a finished run");
}

}  // namespace

RunHeader read_report_header(const std::string& name) {
    std::string text = read_text_file(name);
    check_not_empty(name, text);
    std::vector<std::string> lines = first_lines(text, 5);
    // Pads a short report with empty lines, so the indexing below stays in range and the missing
    // line is named as the bad one.
    lines.resize(5);

    RunHeader h{};
    if (!lines[0].empty()) bad_line(name, 1, "an empty line");
    // %n stores the characters consumed but is not counted in the result. It is reached only if
    // all before it matched, so -1 means an incomplete match, and comparing with the line's size
    // refuses trailing text.
    int used = -1;
    int got = std::sscanf(lines[1].c_str(),
                          "Iter. #%d: NR=%d, NC=%d, J=%d, n1Rval=%d, n1Cval=%d, n2val=%d, "
                          "maxn1R=%d, maxn1C=%d%n",
                          &h.iter, &h.NR, &h.NC, &h.J, &h.n1Rval, &h.n1Cval, &h.n2val, &h.maxn1R,
                          &h.maxn1C, &used);
    if (got != 9 || used != static_cast<int>(lines[1].size()))
        bad_line(name, 2, "\"Iter. #...: NR=..., NC=..., J=..., n1Rval=..., ...\"");
    if (lines[2] != std::string(75, '=')) bad_line(name, 3, "a line of 75 '='");
    if (!lines[3].empty()) bad_line(name, 4, "an empty line");
    used = -1;
    got = std::sscanf(lines[4].c_str(), "newlogl: %lf, logl: %lf, newlogl-logl: %lf, Dpar: %lf%n",
                      &h.newlogl, &h.logl, &h.diff, &h.Dpar, &used);
    // %lf accepts "nan" and "inf", so the two log-likelihoods are tested here; diff and Dpar may
    // be non-finite.
    if (got != 4 || used != static_cast<int>(lines[4].size()) || !std::isfinite(h.newlogl) ||
        !std::isfinite(h.logl))
        bad_line(name, 5, "\"newlogl: ..., logl: ..., newlogl-logl: ..., Dpar: ...\"");
    // The largest size_t as count means every line. If an optional line occurs twice, the last one
    // wins.
    for (const std::string& line : first_lines(text, static_cast<size_t>(-1))) {
        int passes = 0, iterations = 0;
        if (std::sscanf(line.c_str(), "MLFS_ACCEL=newton: %d passes, %d Newton iterations", &passes,
                        &iterations) == 2)
            h.newton_iterations = iterations;
        if (line.rfind("v2 has rank ", 0) == 0) h.rank_line = line;
    }
    return h;
}

}  // namespace mlfs
