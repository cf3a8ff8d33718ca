/*
 * Ignores the arguments: the sizes and run names come from the build's own profile.
 */
#include "bench_model.h"

#include "program/profile_names.h"

using namespace mlfs;

BenchModel bench_model(int, char**) { return {kDims, profile_run_names()}; }
