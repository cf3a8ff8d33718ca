/*
 * Builds the model from the description file the first argument names; a missing argument or a
 * Fault exits with status 2.
 */
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bench_model.h"
#include "matrix/fault.h"
#include "profile/description.h"
#include "profile/shape.h"

using namespace mlfs;

BenchModel bench_model(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROFILE_DESCRIPTION\n", argv[0]);
        std::exit(2);
    }
    try {
        const ProfileDescription d = read_profile_description(argv[1]);
        // Static because the returned BenchModel holds a reference to it; another call would
        // replace the dims earlier models see.
        static std::optional<RuntimeDims> dims;
        dims.emplace(shape_of(d));
        return {*dims, RunNames{d.name, d.file_L2, d.file_L1R, d.file_L1C}};
    } catch (const Fault& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::exit(2);
    }
}
