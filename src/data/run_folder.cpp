/*
 * Loads a run's output files into one RunFolder and refuses a set that does not fit together. The
 * report is read first, because its pass count is compared with the .itr file and its J, n1Rval
 * and n1Cval give the line counts the unit result files must have. The final-value files are kept
 * as raw bytes as well as parsed, since their hash decides whether a covariance file belongs to
 * them. Tokens pass from text_tokens through number_of or id_of, and a failed check ends in fail
 * with a message naming the file.
 */
#include "data/run_folder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "data/estimates_checksum.h"
#include "data/number_text.h"
#include "matrix/fault.h"

namespace mlfs {

namespace {

const char* const kUnfinished = "the run did not finish writing it";

// An empty dir leaves the name relative to the current folder, and a dir already ending in '/'
// gets no second one.
std::string path_of(const std::string& dir, const std::string& file) {
    if (dir.empty()) return file;
    return dir.back() == '/' ? dir + file : dir + "/" + file;
}

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing a filesystem exception.
bool is_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The bytes of the file `path`, which the run must have written.
std::string read_bytes(const std::string& path) {
    if (!is_file(path)) fail(path + " is missing: " + kUnfinished);
    // The pointer owns the handle, so it is closed also when fail leaves the function by an
    // exception.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) fail("cannot open " + path);
    std::string bytes;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
    // fread returns 0 both at the end of the file and on an error, so only this test tells a
    // complete file from a partly read one.
    if (std::ferror(f.get())) fail("cannot read " + path);
    return bytes;
}

// The item is counted from 1 over the tokens of the text being read, so callers pass their index
// plus one.
[[noreturn]] void not_a_number(const std::string& path, const TextToken& t, size_t item,
                               const char* what) {
    fail(path + ": item " + std::to_string(item) + " (line " + std::to_string(t.line) + ") is " +
         quoted_token(t.text) + ", not " + what);
}

double number_of(const std::string& path, const TextToken& t, size_t item) {
    double x = 0;
    switch (read_decimal(t.text, x)) {
        case DecimalRead::ok: return x;
        case DecimalRead::not_a_number: not_a_number(path, t, item, "a number");
        case DecimalRead::not_finite: not_a_number(path, t, item, "a finite number");
    }
    return x;
}

// The n numbers of `text`, the part of the file `path` from its line
// `first_line` on.
std::vector<double> numbers_of(const std::string& path, std::string_view text, size_t n,
                               int first_line = 1) {
    // first_line only shifts the line numbers in messages: a caller that has cut off the first
    // line passes 2, and errors still point at the line of the whole file.
    const std::vector<TextToken> tokens = text_tokens(text, first_line);
    if (tokens.size() != n)
        fail(path + " holds " + std::to_string(tokens.size()) + " numbers, not " + std::to_string(n));
    std::vector<double> x(n);
    for (size_t k = 0; k < n; ++k) x[k] = number_of(path, tokens[k], k + 1);
    return x;
}

int id_of(const std::string& path, const TextToken& t, size_t item) {
    const double x = number_of(path, t, item);
    // The range test must come first, because casting a double outside int's range is undefined.
    // The round trip then rejects fractions: 2.5 casts to 2, which differs from 2.5, while 7.0
    // passes as 7.
    if (!(x >= INT_MIN && x <= INT_MAX) || x != static_cast<double>(static_cast<int>(x)))
        not_a_number(path, t, item, "a level-2 ID");
    return static_cast<int>(x);
}

ReportHead read_report(const std::string& path, std::vector<std::string>& lines) {
    lines = text_lines(read_bytes(path));
    ReportHead h;
    const int bad = parse_report_head(lines, h);
    if (bad != 0)
        fail(path + " is not a report of a finished run (its line " + std::to_string(bad) +
             " is not as a report writes it)");
    return h;
}

int read_passes(const std::string& path, const std::string& report_path, int reported) {
    const std::string text = read_bytes(path);
    const std::vector<TextToken> tokens = text_tokens(text);
    if (tokens.size() != 1)
        fail(path + " holds " + std::to_string(tokens.size()) + " numbers, not 1");
    const std::string_view t = tokens[0].text;
    // Nine digits at most keep the value below INT_MAX (999999999 fits), so atoi cannot overflow.
    // A sign, a decimal point or an exponent is refused, although number_of might take it.
    bool digits = !t.empty() && t.size() <= 9;
    for (const char c : t) digits = digits && c >= '0' && c <= '9';
    if (!digits) not_a_number(path, tokens[0], 1, "a number of passes");
    const int passes = std::atoi(std::string(t).c_str());
    // The report and the .itr file both record the pass count, so a difference shows that they
    // were not left by the same run.
    if (passes != reported)
        fail(path + " gives " + std::to_string(passes) + " passes but " + report_path + " reports " +
             std::to_string(reported) + ": the files come from different runs");
    return passes;
}

// The numbers of a line of a unit result file after its ID: `width`
// of them, into `to`.
struct Group {
    int width;
    std::vector<double>* to;
};

// A unit result file: `lines` lines (the report's count of `what`), each
// the ID and then the numbers of `groups`, the last line ended.
void read_unit_file(const std::string& path, long lines, const char* what,
                    const std::string& report_file, std::vector<int>& id,
                    const std::vector<Group>& groups) {
    const std::string text = read_bytes(path);
    int fields = 1;
    for (const Group& g : groups) fields += g.width;
    const LineFields s = line_fields(text, fields);
    // Tested before the field count, so that a file broken off in mid-line is reported as cut and
    // not as having a line with too few numbers.
    if (!s.ends_in_line) fail(path + " is cut (its last line has no line end): " + kUnfinished);
    if (s.bad_line != 0)
        fail(path + " line " + std::to_string(s.bad_line) + " holds " + std::to_string(s.bad_fields) +
             " numbers, not " + std::to_string(fields) +
             " (it comes from another run, or the run did not finish writing it)");
    if (s.lines != lines)
        fail(path + " holds " + std::to_string(s.lines) + " lines, but " + report_file + " reports " +
             std::to_string(lines) + " " + what +
             ": it comes from another run, or the run did not finish writing it");
    // The checks above leave exactly lines * fields tokens, so k can walk them without looking at
    // line ends or bounds. With 5 fields, the line r = 2 starts at token 10.
    const std::vector<TextToken> t = text_tokens(text);
    const size_t n = static_cast<size_t>(lines);
    id.resize(n);
    // A width of 0, as for Y2 when nY2 is 0, leaves that vector empty and takes no tokens in the
    // loop below.
    for (const Group& g : groups) g.to->resize(n * static_cast<size_t>(g.width));
    size_t k = 0;  // the token
    for (size_t r = 0; r < n; ++r) {
        id[r] = id_of(path, t[k], k + 1);
        ++k;
        for (const Group& g : groups)
            for (size_t j = 0; j < static_cast<size_t>(g.width); ++j, ++k)
                (*g.to)[r * static_cast<size_t>(g.width) + j] = number_of(path, t[k], k + 1);
    }
}

// A covariance file: "# estimates fnv1a32 XXXXXXXX", the hash of the
// final-value files of the run that wrote it, then npar rows of npar.
std::vector<double> read_covariance(const std::string& path, const std::string& dir, int npar,
                                    const std::string& values, uint32_t hash) {
    const std::string bytes = read_bytes(path);
    const size_t end = bytes.find('\n');
    const std::string first = end == std::string::npos ? "" : bytes.substr(0, end);
    const std::optional<uint32_t> written = parse_estimates_line(first);
    if (!written)
        fail(path + " does not belong to the estimates of this run: its first line is not "
             "\"# estimates fnv1a32 <hash of " + values + ">\" (it comes from another run or "
             "another program); run the fit again");
    // The hash is compared before the matrix is parsed, so a file of another run is reported as
    // foreign even if its size differs too.
    if (*written != hash)
        fail(path + " does not belong to the estimates of this run: it was written for estimates "
             "with the hash " + format_message("%08x", static_cast<unsigned>(*written)) + ", but " +
             values + " in " + dir + " hash to " + format_message("%08x", static_cast<unsigned>(hash)) +
             " (it comes from another run); run the fit again");
    const size_t n = static_cast<size_t>(npar) * static_cast<size_t>(npar);
    return numbers_of(path, std::string_view(bytes).substr(end + 1), n, 2);
}

}  // namespace

RunFolder read_run_folder(const ModelSizes& m, const std::string& stem, const std::string& dir) {
    RunFolder run;
    const auto in = [&](const std::string& suffix) { return path_of(dir, stem + suffix); };
    const std::string report_file = stem + ".out";
    run.report = read_report(in(".out"), run.report_lines);
    const ReportHead& h = run.report;
    run.passes = read_passes(in(".itr"), in(".out"), h.iter);

    // The final values, whose bytes the covariance files' hash is of.
    const bool kind_C = m.nYC > 0;
    // Each file is read once, and both the parsing below and the hash use these bytes, so the
    // values returned are the very ones the covariance files are checked against.
    const std::string alp = read_bytes(in(".alp")), sgRR = read_bytes(in(".sgRR")),
                      sgCC = kind_C ? read_bytes(in(".sgCC")) : std::string(),
                      v2 = read_bytes(in(".v2"));
    const auto sq = [](int n) { return static_cast<size_t>(n) * static_cast<size_t>(n); };
    run.alpha = numbers_of(in(".alp"), alp, static_cast<size_t>(m.nalpha));
    run.sgRR = numbers_of(in(".sgRR"), sgRR, sq(m.nYR));
    if (kind_C) run.sgCC = numbers_of(in(".sgCC"), sgCC, sq(m.nYC));
    run.v2 = numbers_of(in(".v2"), v2, sq(m.d2));
    // S2I is parsed only for its count and finite numbers; it takes no part in the hash.
    run.S2I = numbers_of(in(".S2I"), read_bytes(in(".S2I")), sq(m.npar));

    // l2res.out: the ID, the level-2 outcomes, uhat; l1Rres.out and
    // l1Cres.out: the ID, the outcomes, the residuals.
    read_unit_file(path_of(dir, "l2res.out"), h.J, "level-2 units", report_file, run.unit_id,
                   {{m.nY2, &run.Y2}, {m.d2, &run.uhat}});
    read_unit_file(path_of(dir, "l1Rres.out"), h.n1Rval, "observed kind-R records", report_file,
                   run.R.id, {{m.nYR, &run.R.y}, {m.nYR, &run.R.residual}});
    if (kind_C)
        read_unit_file(path_of(dir, "l1Cres.out"), h.n1Cval, "observed kind-C records", report_file,
                       run.C.id, {{m.nYC, &run.C.y}, {m.nYC, &run.C.residual}});

    // The covariance files, each present one checked against the final values.
    const std::string values = stem + ".alp, " + stem + ".sgRR" +
                               (kind_C ? ", " + stem + ".sgCC and " : std::string(" and ")) +
                               stem + ".v2";
    // Evaluated from the inside out: alp, sgRR, sgCC, v2, each result handed to the next call. The
    // order is part of the hash, so it has to match the one used when the covariance files were
    // written.
    const uint32_t hash = fnv1a32(v2, fnv1a32(sgCC, fnv1a32(sgRR, fnv1a32(alp))));
    const std::string files[2] = {stem + ".vcov_observed", stem + ".vcov_robust"};
    std::vector<double>* to[2] = {&run.observed, &run.robust};
    for (int i = 0; i < 2; ++i) {
        const std::string path = path_of(dir, files[i]);
        // A file that is absent is merely noted, but one that is present must pass its checks,
        // even when the other is absent and its matrix will be dropped.
        if (is_file(path)) {
            *to[i] = read_covariance(path, dir, m.npar, values, hash);
        } else {
            run.absent += (run.absent.empty() ? "" : " and ") + files[i];
        }
    }
    // The two matrices are kept only as a pair, so one that was read successfully is discarded
    // when its partner is absent.
    if (!run.absent.empty()) {
        run.observed.clear();
        run.robust.clear();
    }
    return run;
}

}  // namespace mlfs
