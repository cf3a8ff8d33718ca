#include "program/output_files.h"

#include <cstdio>
#include <span>

#include "matrix/fault.h"
#include "profile/model_profile.h"

namespace {

const char* const seven[] = {ModelProfile::file_out,  ModelProfile::file_alp,
                             ModelProfile::file_sgRR, ModelProfile::file_sgCC,
                             ModelProfile::file_v2,   ModelProfile::file_S2I,
                             ModelProfile::file_itr};

[[noreturn]] void cannot_write(const std::string& name) {
    fail(format_message("\nCannot write output file %s!\n", name.c_str()));
}

}  // namespace

void open_output_file(ReplacingFile& file, const std::string& name) {
    if (!file.open(name)) fail(format_message("\nCannot create output file %s!\n", name.c_str()));
}

void remove_earlier_results() {
    const std::string stem = ModelProfile::name;
    const std::string results[] = {"l2res.out", "l1Rres.out", "l1Cres.out",
                                   stem + ".vcov_observed", stem + ".vcov_robust"};
    for (const std::string& name : results) {
        std::remove(name.c_str());
        std::remove(temporary_name(name).c_str());
    }
    for (const char* name : seven) std::remove(temporary_name(name).c_str());
}

void create_empty_output_files() {
    for (const char* name : seven) {
        std::FILE* file = std::fopen(name, "w");
        if (file == nullptr) {
            fail(format_message("\nCannot create output file %s!\n", name));
        }
        if (std::fclose(file) != 0) cannot_write(name);
    }
}

OutputFiles open_output_files() {
    OutputFiles f;
    ReplacingFile* files[] = {&f.report, &f.alp, &f.sgRR, &f.sgCC, &f.v2, &f.S2I, &f.itr};
    for (int i = 0; i < 7; ++i) open_output_file(*files[i], seven[i]);
    return f;
}

ResultFiles open_result_files() {
    ResultFiles r;
    open_output_file(r.l2res, "l2res.out");
    open_output_file(r.l1Rres, "l1Rres.out");
    open_output_file(r.l1Cres, "l1Cres.out");
    return r;
}

void close_run_files(OutputFiles& f, ResultFiles& r) {
    ReplacingFile* files[] = {&f.report, &f.alp,     &f.sgRR,    &f.sgCC,   &f.v2,
                              &f.S2I,    &f.itr,     &r.l2res,   &r.l1Rres, &r.l1Cres};
    const std::string names[] = {seven[0], seven[1],    seven[2],     seven[3],    seven[4],
                                 seven[5], seven[6],    "l2res.out",  "l1Rres.out", "l1Cres.out"};
    close_output_files_together(files, names);
}

void close_output_files_together(std::span<ReplacingFile* const> files,
                                 std::span<const std::string> names) {
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->finish()) cannot_write(names[i]);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->commit()) cannot_write(names[i]);
    }
}
