#include "program/se_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/estimates_checksum.h"
#include "program/output_files.h"
#include "fit/unit_view_adapter.h"
#include "matrix/fault.h"
#include "update/general_information.h"
#include "update/observed_information.h"

namespace mlfs {

namespace {

// The line of the estimates, then npar rows of npar numbers.
void write_matrix(ReplacingFile& file, int npar, const std::string& first_line,
                  const std::vector<double>& M) {
    std::FILE* f = file.get();
    std::fputs(first_line.c_str(), f);
    for (int i = 0; i < npar; ++i) {
        for (int j = 0; j < npar; ++j) std::fprintf(f, "%24.16e", M[i * npar + j]);
        std::fputc('\n', f);
    }
}

void not_written(const RunNames& names, const std::string& why) {
    const std::string file_observed = names.file(".vcov_observed");
    const std::string file_robust = names.file(".vcov_robust");
    std::remove(file_observed.c_str());
    std::remove(file_robust.c_str());
    std::printf("\nMLFS_SE=observed: %s and %s not written: %s.\n", file_observed.c_str(),
                file_robust.c_str(), why.c_str());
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


void write_se_files(const Dims& dm, const RunNames& names, const UnitStore& store,
                    const ParameterSet& ps) {
    const int npar = dm.npar;
    InformationSums sums = new_information_sums(npar);
    if (dm.general) {
        const std::string why = general_information_at(dm, store, ps, sums);
        if (!why.empty()) {
            not_written(names, why);
            return;
        }
    } else {
        InformationPoint pt;
        const char* why =
            prepare_information_point(dm, ps.alpha[0], ps.v2[0], ps.sgRR[0][0], ps.sgCC[0][0], pt);
        if (why != nullptr) {
            not_written(names, std::string("at the final estimates ") + why);
            return;
        }
        int bad_id = 0;
        if (sum_unit_information(dm, store, pt, sums, &bad_id) != nullptr) {
            not_written(names, "at the final estimates the matrix Del of level-2 unit " +
                        std::to_string(bad_id) + " is not positive definite");
            return;
        }
    }
    std::vector<double> observed, robust;
    int row = information_covariances(npar, sums, observed, robust);
    if (row >= 0) {
        not_written(names, "the negative Hessian of the log-likelihood at the final estimates is not "
                    "positive definite (its factor fails at parameter " +
                    std::to_string(row) + " of 0 to " + std::to_string(npar - 1) +
                    "; a boundary fit or a parameter that the data do not determine)");
        return;
    }
    const std::string& stem = names.name;
    // The files of the final values (a run of one kind of record has no .sgCC).
    std::vector<std::string> finals = {stem + ".alp", stem + ".sgRR", stem + ".sgCC", stem + ".v2"};
    if (names.one_kind) finals.erase(finals.begin() + 2);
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
