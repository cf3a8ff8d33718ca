// The program built for one profile: the run in the current folder, with
// the sizes and file names of the profile compiled in.
#include <string>

#include "program/estimator.h"
#include "program/profile_names.h"

using namespace mlfs;

int main() {
    const std::string program = std::string("mlfs_") + ModelProfile::name;
    return run_estimator(kDims, profile_run_names(), program.c_str());
}
