/*
 * Runs the summary program as a child process and handles the files around it. A test usually
 * picks a profile, copies some of its fixture files into a scratch folder, runs the program there
 * and parses what it printed or wrote. The readers throw when a file cannot be opened, so a
 * missing file ends a test instead of passing as empty data.
 */
#include "summary_run.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>

#include "data/estimates_checksum.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

// The last three numbers are tied: npar = nalpha + d2 (d2 + 1) / 2 + 2, here 12 + 15 + 2 = 29 and
// below 59 + 28 + 2 = 89.
const StoredRun stored_sim{"sim", "sim", MLFS_SIM, 12, 5, 29};
const StoredRun stored_w{"w", "L1Cw8Rw1R2A", MLFS_W, 59, 7, 89};

SummaryRun run_summary(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    // Standard error goes to a file outside `dir`, so that the folder holds
    // only what the test put there.
    ScratchDir errdir;
    std::filesystem::path err = errdir.path() / "stderr.txt";
    // The shell takes MLFS_SUMMARY as $0 and the rest as "$@", so an argument with spaces stays
    // whole. With exec the program replaces the shell and the exit status is its own.
    std::vector<std::string> sh_args{"-c", "exec \"$0\" \"$@\" 2>\"" + err.string() + "\"",
                                     MLFS_SUMMARY};
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    ProgramRun p = run_program("/bin/sh", sh_args, dir);
    SummaryRun r;
    r.exit_status = p.exit_status;
    r.out = p.output;
    r.err = std::filesystem::exists(err) ? read_file(err) : "";
    return r;
}

std::filesystem::path fixture_dir(const StoredRun& run) {
    return std::filesystem::path(MLFS_SUMMARY_FIXTURES) / run.folder;
}

std::vector<std::string> output_files(const StoredRun& run) {
    std::string s = run.stem;
    return {s + ".out", s + ".alp",  s + ".sgRR", s + ".sgCC",   s + ".v2",
            s + ".S2I", s + ".itr", "l2res.out", "l1Rres.out", "l1Cres.out"};
}

std::vector<std::string> input_files(const StoredRun& run) {
    // Compared as a std::string because == on two const char* would compare addresses.
    if (std::string(run.folder) == "sim") return {"simL2.dat", "simL1R.dat", "simL1C.dat", "sim.init"};
    return {"L2wA.dat", "L1Rw1.dat", "L1Cw8.dat", "L1Cw8Rw1R2A.init"};
}

void copy_files(const StoredRun& run, const std::vector<std::string>& names,
                const std::filesystem::path& dir) {
    // copy_file throws if the target already exists, so `dir` must not hold these names yet.
    for (const std::string& n : names) std::filesystem::copy_file(fixture_dir(run) / n, dir / n);
}

std::vector<double> read_all_numbers(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::vector<double> v;
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

void write_covariance(const std::filesystem::path& path, const std::string& stem,
                      const std::vector<double>& a, int n) {
    const std::string base = (path.parent_path() / stem).string();
    // The four final-value files must be written before this call, since the first line is made
    // from their hash.
    std::optional<uint32_t> hash =
        hash_of_files({base + ".alp", base + ".sgRR", base + ".sgCC", base + ".v2"});
    if (!hash) throw std::runtime_error("no final-value files beside " + path.string());
    std::string text = estimates_line(*hash);
    char buf[64];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Sixteen decimals in exponent form give 17 significant digits, enough for a double to
            // read back unchanged.
            std::snprintf(buf, sizeof buf, "%24.16e", a[static_cast<size_t>(i) * n + j]);
            text += buf;
        }
        text += "\n";
    }
    write_file(path, text);
}

std::vector<double> read_covariance(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::string first;
    std::getline(in, first);
    std::vector<double> v;
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

void write_matrix(const std::filesystem::path& path, const std::vector<double>& a, int rows,
                  int cols) {
    std::string text;
    char buf[64];
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            // Ten fixed decimals: a value read back may differ by about 5e-11. The trailing space
            // keeps numbers apart that fill the width of 15.
            std::snprintf(buf, sizeof buf, "%15.10f ", a[static_cast<size_t>(i) * cols + j]);
            text += buf;
        }
        text += "\n";
    }
    write_file(path, text);
}

std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field is one literal quote, so "a""b",c gives the
            // fields a"b and c. Commas and newlines in quotes are kept as text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\n') {
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
        } else {
            field += c;
        }
    }
    // Keeps a last record without a newline; after a final newline both are empty and no extra
    // record appears.
    if (!field.empty() || !record.empty()) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
}

double csv_number(const std::string& field) {
    if (field == "NA") return std::numeric_limits<double>::quiet_NaN();
    size_t used = 0;
    double x = std::stod(field, &used);
    // stod stops at the first character it cannot use: "1.5x" uses 3 of 4 and is refused. An empty
    // field makes stod itself throw.
    if (used != field.size()) throw std::runtime_error("not a number: " + field);
    return x;
}
