// mlfs: the estimator for a model shape read at run time.
//   mlfs --profile FILE   the run in the current folder for the profile that
//                         the description FILE describes, exactly as the
//                         program built from FILE runs it
//   mlfs --version | --help
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "matrix/fault.h"
#include "mlfs_version.h"
#include "profile/description.h"
#include "profile/shape.h"
#include "program/estimator.h"

using namespace mlfs;

namespace {

constexpr const char* usage =
    "usage: mlfs --profile FILE\n"
    "       mlfs --version | --help\n"
    "\n"
    "Fits the model that the profile description FILE describes to the data\n"
    "files in the current folder, and writes the run's files there, exactly as\n"
    "the program built from FILE (cmake -DMLFS_PROFILES=FILE) does: the same\n"
    "console, report, final values and unit results. The environment\n"
    "variables MLFS_THREADS, MLFS_ACCEL and MLFS_SE are taken as that program\n"
    "takes them. MLFS_REML=1 fits by REML (with the Newton finish), which\n"
    "mlfs alone does. --version prints the program's name and version.\n";

int fail_usage(const std::string& what) {
    std::fprintf(stderr, "mlfs: %s\n%s", what.c_str(), usage);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!room_to_start("mlfs")) return 1;
    std::optional<std::string> file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
        }
        if (a == "--version") {
            std::fputs("mlfs " MLFS_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
        }
        if (a == "--profile") {
            if (file) return fail_usage("--profile is given twice");
            if (i + 1 >= argc) return fail_usage("--profile needs the name of a profile description file");
            file = argv[++i];
        } else {
            return fail_usage("unknown argument '" + a + "'");
        }
    }
    if (!file) return fail_usage("name the profile description with --profile FILE");
    // The description, read before anything in the folder is touched; memory
    // that runs out meanwhile ends the run as it does in the run itself.
    std::optional<RuntimeDims> dims;
    RunNames names;
    try {
        const ProfileDescription d = read_profile_description(*file);
        dims.emplace(shape_of(d));
        names = RunNames{d.name, d.file_L2, d.file_L1R, d.file_L1C, d.nYC == 0};
    } catch (const Fault& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::printf("\nOut of memory while reading the profile description %s!\n", file->c_str());
        std::fflush(stdout);
        return 1;
    }
    return run_estimator(*dims, names, "mlfs", true);
}
