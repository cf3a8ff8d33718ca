/*
 * Turns the parameter rows into CSV text in memory and, as a separate step, writes a finished text
 * through ReplacingFile, reporting a failed open or commit as a SummaryError.
 */
#include "summary/summary_csv.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include "data/replacing_file.h"
#include "summary/summary_error.h"

namespace mlfs {

namespace {

std::string field(const std::string& s) {
    // A field without special characters goes out unchanged, while a"b becomes "a""b" with the
    // outer quotes included.
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string number(double x) {
    // Tested first because to_chars would write a NaN as "nan" and not as the NA that the CSV
    // promises.
    if (std::isnan(x)) return "NA";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

}  // namespace

std::string format_csv(const std::vector<ParamRow>& rows) {
    std::string out = "name,block,estimate,se,z,lower,upper\n";
    for (const ParamRow& r : rows)
        out += field(r.name) + "," + field(r.block) + "," + number(r.estimate) + "," +
               number(r.se) + "," + number(r.z) + "," + number(r.lower) + "," + number(r.upper) +
               "\n";
    return out;
}

void write_file_atomically(const std::string& name, const std::string& text) {
    ReplacingFile file;
    if (!file.open(name)) throw SummaryError("cannot create the CSV file " + name);
    std::fwrite(text.data(), 1, text.size(), file.get());
    if (!file.commit()) throw SummaryError("cannot write the CSV file " + name);
}

}  // namespace mlfs
