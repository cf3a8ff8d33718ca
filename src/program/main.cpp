// The program built for one profile: the run in the current folder, with
// the sizes and file names of the profile compiled in.
#include <cstdio>

#include "program/estimator.h"
#include "program/profile_names.h"

using namespace mlfs;

int main() {
    // The name, made without taking memory: the start may have none to spare.
    char program[96];
    std::snprintf(program, sizeof program, "mlfs_%s", ModelProfile::name);
    if (!room_to_start(program)) return 1;
    return run_estimator(kDims, profile_run_names(), program);
}
