// The output files of a run. The seven files of the report and the final
// values are created empty at start-up, so that a run that stops leaves
// them empty, and written at close-down; every output file is written under
// a temporary name and renamed into place once complete (data/replacing_file.h),
// so that a run that is killed, or fails to write, never leaves a file cut
// short. A file that cannot be created or fully written ends the run with a
// message that names it.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "data/replacing_file.h"
#include "program/run_names.h"

namespace mlfs {

// Opens `file` to replace `name`; a file that cannot be created ends the run.
void open_output_file(ReplacingFile& file, const std::string& name);

// Finishes every one of `files` (named `names`), then puts them into place
// in their order: a failed write ends the run before any is changed (the
// files not put into place are discarded as the fault unwinds).
void close_output_files_together(std::span<ReplacingFile* const> files,
                                 std::span<const std::string> names);

// The three unit result files, the two covariance files and the four
// imputation files: what a run writes after its report, removed at start-up (with the temporary files
// a killed run may have left) so that what is found after a run is that
// run's.
void remove_earlier_results(const RunNames& names);

// Creates the seven files of the run empty, in the order of OutputFiles.
void create_empty_output_files(const RunNames& names);

// The seven files of the run, opened at close-down in this order and
// written only by the report.
struct OutputFiles {
    ReplacingFile report;
    ReplacingFile alp;
    ReplacingFile sgRR;
    ReplacingFile sgCC;
    ReplacingFile v2;
    ReplacingFile S2I;
    ReplacingFile itr;
};

OutputFiles open_output_files(const RunNames& names);

// The three unit result files, written after the report.
struct ResultFiles {
    ReplacingFile l2res;
    ReplacingFile l1Rres;
    ReplacingFile l1Cres;
};

ResultFiles open_result_files(const RunNames& names);
// Finishes all ten files (eight for one kind of record), then puts all but
// the report into place, the other six of the seven first; a write that
// failed leaves every one of them as it was (the seven empty).
void close_run_files(const RunNames& names, OutputFiles& files, ResultFiles& results);

// Puts the report, finished by close_run_files, into place: the last write
// of a run, so that a folder reads as a finished run (mlfs_summary and R read
// the report first) only once every file of the run is written. A run that
// stops before leaves the report empty.
void commit_report(const RunNames& names, OutputFiles& files);

}  // namespace mlfs
