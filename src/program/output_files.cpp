#include "program/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <span>
#include <vector>

#include "matrix/fault.h"

namespace mlfs {

namespace {

// The seven files of the report and the final values, in the order of
// OutputFiles.
const char* const kSeven[] = {".out", ".alp", ".sgRR", ".sgCC", ".v2", ".S2I", ".itr"};

std::string seven(const RunNames& names, int i) { return names.file(kSeven[i]); }

// Whether the run writes the i-th of the seven (a run of one kind of
// record writes no .sgCC).
bool writes(const RunNames& names, int i) { return !(names.one_kind && i == 3); }

[[noreturn]] void cannot_write(const std::string& name) {
    fail(FaultKind::input, format_message("\nCannot write output file %s!\n", name.c_str()));
}

[[noreturn]] void cannot_create(const std::string& name) {
    fail(FaultKind::input, format_message("\nCannot create output file %s!\n", name.c_str()));
}

}  // namespace

void open_output_file(ReplacingFile& file, const std::string& name) {
    if (!file.open(name, Links::refuse)) cannot_create(name);
}

// The results of std::remove go unchecked, so a file that is not there is no error.
void remove_earlier_results(const RunNames& names) {
    const std::string& stem = names.name;
    const std::string results[] = {"l2res.out",          "l1Rres.out",          "l1Cres.out",
                                   stem + ".vcov_observed", stem + ".vcov_robust", stem + ".imp_L2",
                                   stem + ".imp_L1R",     stem + ".imp_L1C",     stem + ".imp_theta"};
    for (const std::string& name : results) {
        std::remove(name.c_str());
        std::remove(temporary_name(name).c_str());
    }
    // Only the temporary copies go here: create_empty_output_files opens the files themselves with
    // "w", which cuts them to nothing.
    for (int i = 0; i < 7; ++i) std::remove(temporary_name(seven(names, i)).c_str());
    // A run of one kind of record leaves none of a kind-C file from an
    // earlier run.
    if (names.one_kind) std::remove(seven(names, 3).c_str());
}

void create_empty_output_files(const RunNames& names) {
    for (int i = 0; i < 7; ++i) {
        if (!writes(names, i)) continue;
        const std::string name = seven(names, i);
        // Only a regular file is emptied: a link, a FIFO, a device or a
        // folder under the name stops the run untouched (a FIFO is opened
        // without waiting, and let go once seen).
        struct stat info {};
        if (::lstat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) cannot_create(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) cannot_create(name);
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            cannot_create(name);
        }
        const bool emptied = ::ftruncate(fd, 0) == 0;
        if (::close(fd) != 0 || !emptied) cannot_write(name);
    }
}

OutputFiles open_output_files(const RunNames& names) {
    OutputFiles f;
    ReplacingFile* files[] = {&f.report, &f.alp, &f.sgRR, &f.sgCC, &f.v2, &f.S2I, &f.itr};
    for (int i = 0; i < 7; ++i)
        if (writes(names, i)) open_output_file(*files[i], seven(names, i));
    return f;
}

ResultFiles open_result_files(const RunNames& names) {
    ResultFiles r;
    open_output_file(r.l2res, "l2res.out");
    open_output_file(r.l1Rres, "l1Rres.out");
    if (!names.one_kind) open_output_file(r.l1Cres, "l1Cres.out");
    return r;
}

void close_run_files(const RunNames& n, OutputFiles& f, ResultFiles& r) {
    ReplacingFile* all[] = {&f.report, &f.alp,     &f.sgRR,    &f.sgCC,   &f.v2,
                            &f.S2I,    &f.itr,     &r.l2res,   &r.l1Rres, &r.l1Cres};
    const std::string all_names[] = {seven(n, 0), seven(n, 1), seven(n, 2), seven(n, 3),
                                     seven(n, 4), seven(n, 5), seven(n, 6), "l2res.out",
                                     "l1Rres.out", "l1Cres.out"};
    std::vector<ReplacingFile*> files;
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        if (n.one_kind && (i == 3 || i == 9)) continue;
        files.push_back(all[i]);
        names.push_back(all_names[i]);
    }
    // Every one written out before any is put into place; the report, the
    // file that makes a folder read as a finished run, waits for commit_report.
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i]->finish()) cannot_write(names[i]);
    for (size_t i = 1; i < files.size(); ++i)
        if (!files[i]->commit()) cannot_write(names[i]);
}

void commit_report(const RunNames& names, OutputFiles& files) {
    if (!files.report.commit()) cannot_write(seven(names, 0));
}

void close_output_files_together(std::span<ReplacingFile* const> files,
                                 std::span<const std::string> names) {
    // Two loops, not one: with files A, B and C, a failed finish on C comes before any commit, so
    // none of the three is replaced. A failed commit on B stops there, with A already in place.
    // The spans are indexed together, so `names` needs an entry for each file.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->finish()) cannot_write(names[i]);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->commit()) cannot_write(names[i]);
    }
}

}  // namespace mlfs
