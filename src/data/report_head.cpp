/*
 * Splits a report into lines and checks its head against the exact text a run writes. The two
 * sscanf calls fill h field by field, so a non-zero return can leave earlier fields already set.
 */
#include "data/report_head.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mlfs {

std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= lets a start equal to the size yield one more, empty line: "a\n" gives "a" and "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

int parse_report_head(const std::vector<std::string>& given, ReportHead& h) {
    std::vector<std::string> lines(given.begin(), given.begin() + std::min<size_t>(given.size(), 5));
    lines.resize(5);
    if (!lines[0].empty()) return 1;
    int used = -1;
    int got = std::sscanf(lines[1].c_str(),
                          "Iter. #%d: NR=%d, NC=%d, J=%d, n1Rval=%d, n1Cval=%d, n2val=%d, "
                          "maxn1R=%d, maxn1C=%d%n",
                          &h.iter, &h.NR, &h.NC, &h.J, &h.n1Rval, &h.n1Cval, &h.n2val, &h.maxn1R,
                          &h.maxn1C, &used);
    // %n is not counted among the 9 and is stored only when all before it matched; comparing it
    // with the line's length rejects trailing text.
    if (got != 9 || used != static_cast<int>(lines[1].size())) return 2;
    if (lines[2] != std::string(75, '=')) return 3;
    if (!lines[3].empty()) return 4;
    used = -1;
    got = std::sscanf(lines[4].c_str(), "newlogl: %lf, logl: %lf, newlogl-logl: %lf, Dpar: %lf%n",
                      &h.newlogl, &h.logl, &h.diff, &h.Dpar, &used);
    if (got != 4 || used != static_cast<int>(lines[4].size()) || !std::isfinite(h.newlogl) ||
        !std::isfinite(h.logl))
        return 5;
    return 0;
}

}  // namespace mlfs
