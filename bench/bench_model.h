// The model of the run a benchmark times: the profile its core is built
// for, or, with the core for shapes read at run time, the description that
// the first argument names.
#pragma once

#include "profile/dims.h"
#include "program/run_names.h"

using namespace mlfs;

struct BenchModel {
    const Dims& dims;
    RunNames names;
};

// Ends the process with a message when the description cannot be read.
BenchModel bench_model(int argc, char** argv);
