// A fit read from the folder of a finished run of an estimator program
// (mlfs_fit_read): the files of the run and the loop's lines, with what
// the C interface answers from them.
#pragma once

#include <string>

#include "data/run_folder.h"
#include "fit/run_lines.h"
#include "profile/model_sizes.h"

namespace mlfs {

struct ReadRun {
    std::string dir;
    RunFolder files;
    RunLines loop;  // from the report's lines, then the console's
    int v2_rank = 0;
    // Why there are no covariances: the console's line, or which files
    // are missing.
    std::string no_covariances;
};

// Reads the run of the profile `stem` with the sizes `m` in `dir`;
// `console` is the program's console text, or NULL. Throws the Fault of
// read_run_folder.
ReadRun read_run(const ModelSizes& m, const std::string& stem, const std::string& dir,
                 const char* console);

// The message of a read fit asked for what needs the data: `what` says
// what it cannot do ("run passes"), `instead` how to get it ("to run
// them").
std::string needs_the_data(const ReadRun& run, const char* what, const char* instead);

}  // namespace mlfs
