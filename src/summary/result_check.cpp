#include "summary/result_check.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "summary/summary_error.h"

namespace mlfs {

namespace {

struct FileShape {
    long lines = 0;           // complete lines
    long bad_line = 0;        // first line with another number of fields (1-based), or 0
    int bad_fields = 0;       // the fields of that line
    bool ends_in_line = true; // the last byte is a line end (or the file is empty)
};

// One pass over the file, counting lines and the fields of each.
bool shape_of(const std::string& name, int fields, FileShape& s) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(name.c_str(), "rb"),
                                                       &std::fclose);
    if (!f) return false;
    char buf[1 << 16];
    int in_line = 0;
    bool in_field = false;
    size_t n;
    char last = '\n';
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        for (size_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\n') {
                ++s.lines;
                if (in_line != fields && s.bad_line == 0) {
                    s.bad_line = s.lines;
                    s.bad_fields = in_line;
                }
                in_line = 0;
                in_field = false;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                in_field = false;
            } else if (!in_field) {
                in_field = true;
                ++in_line;
            }
        }
        last = buf[n - 1];
    }
    if (std::ferror(f.get())) return false;
    s.ends_in_line = last == '\n';
    return true;
}

void check_file(const RunLayout& L, const std::string& name, long expected, const char* what,
                int fields) {
    const std::string again = ": the run that wrote " + L.file_out +
                              " did not finish writing its files; run it again";
    if (!std::filesystem::exists(name)) throw SummaryError(name + " is missing" + again);
    FileShape s;
    if (!shape_of(name, fields, s)) throw SummaryError("cannot read " + name);
    if (!s.ends_in_line)
        throw SummaryError(name + " is cut short in line " + std::to_string(s.lines + 1) + again);
    if (s.bad_line != 0)
        throw SummaryError(name + " line " + std::to_string(s.bad_line) + " holds " +
                           std::to_string(s.bad_fields) + " fields, not " +
                           std::to_string(fields) + again);
    if (s.lines != expected)
        throw SummaryError(name + " holds " + std::to_string(s.lines) + " lines, but " +
                           L.file_out + " reports " + std::to_string(expected) + " " + what +
                           ": the files come from different runs");
}

}  // namespace

void check_result_files(const RunLayout& L, const RunHeader& h) {
    check_file(L, "l2res.out", h.J, "level-2 units", 1 + L.nY2 + L.d2);
    check_file(L, "l1Rres.out", h.n1Rval, "observed kind-R records", 1 + 2 * L.nYR);
    // One kind of record: no l1Cres.out (a run removes one of an earlier run).
    if (L.nYC > 0) check_file(L, "l1Cres.out", h.n1Cval, "observed kind-C records", 1 + 2 * L.nYC);
}

}  // namespace mlfs
