/*
 * Writes the two covariance matrices of a run as a pair, each under a first line formed from a
 * hash of the final-value files. Without a reason in why and with those files readable, both are
 * written in full and then put into place together. Otherwise neither is written, older copies are
 * removed and a line on standard output gives the reason.
 */
#include "program/se_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/estimates_checksum.h"
#include "fit/run_lines.h"
#include "program/output_files.h"
#include "matrix/fault.h"

namespace mlfs {

namespace {

// The line of the estimates, then npar rows of npar numbers.
void write_matrix(ReplacingFile& file, int npar, const std::string& first_line,
                  const std::vector<double>& M) {
    // Write results are not tested here; a failed write ends the run in
    // close_output_files_together.
    std::FILE* f = file.get();
    std::fputs(first_line.c_str(), f);
    for (int i = 0; i < npar; ++i) {
        // Seventeen significant digits let a reader get back the same double. M is stored by rows,
        // so it must hold npar * npar values.
        for (int j = 0; j < npar; ++j) std::fprintf(f, "%24.16e", M[i * npar + j]);
        std::fputc('\n', f);
    }
}

void not_written(const RunNames& names, const std::string& why) {
    const std::string file_observed = names.file(".vcov_observed");
    const std::string file_robust = names.file(".vcov_robust");
    std::remove(file_observed.c_str());
    std::remove(file_robust.c_str());
    std::fputs(se_not_written_line(file_observed, file_robust, why).c_str(), stdout);
}

}  // namespace

bool observed_se_requested() {
    const char* v = std::getenv("MLFS_SE");
    if (v == nullptr) return false;
    if (std::strcmp(v, "observed") == 0) return true;
    fail(format_message("\nMLFS_SE=%s is not a choice of standard errors: set MLFS_SE=observed, "
                        "or leave it unset!\n",
                        v));
}


void write_se_files(const Dims& dm, const RunNames& names, const std::vector<double>& observed,
                    const std::vector<double>& robust, const std::string& why) {
    const int npar = dm.npar;
    // This path returns before observed and robust are looked at, so they may be empty here.
    if (!why.empty()) {
        not_written(names, why);
        return;
    }
    const std::string& stem = names.name;
    // The files of the final values (a run of one kind of record has no .sgCC).
    std::vector<std::string> finals = {stem + ".alp", stem + ".sgRR", stem + ".sgCC", stem + ".v2"};
    // Index 2 is .sgCC, so this line depends on the order of the list above.
    if (names.one_kind) finals.erase(finals.begin() + 2);
    // The hash is taken from the files on disk, so the final values must be in place before this
    // call.
    std::optional<uint32_t> hash = hash_of_files(finals);
    if (!hash) {
        not_written(names, "the final-value files cannot be read back");
        return;
    }
    const std::string first_line = estimates_line(*hash);
    ReplacingFile files[2];
    const std::string file_names[2] = {names.file(".vcov_observed"), names.file(".vcov_robust")};
    for (int i = 0; i < 2; ++i) open_output_file(files[i], file_names[i]);
    write_matrix(files[0], npar, first_line, observed);
    write_matrix(files[1], npar, first_line, robust);
    ReplacingFile* both[2] = {&files[0], &files[1]};
    close_output_files_together(both, file_names);
}

}  // namespace mlfs
