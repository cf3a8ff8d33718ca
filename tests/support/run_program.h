// Running a program of this build in a scratch folder, as a user would.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProgramRun {
    int exit_status = -1;  // the program's exit status, or -1 when it did not exit normally
    std::string output;    // everything it wrote to standard output
};

// A fresh, empty folder under the system's temporary directory, removed
// when the object goes out of scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs `program` with `args` in `dir`, capturing standard output. Each
// "NAME=VALUE" of `env` is set in the program's environment, each bare
// "NAME" removed from it.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir,
                       const std::vector<std::string>& env = {});

// The estimator the tests of a profile run: the program built for the
// profile (mlfs_sim, mlfs_w, ...), or, in the tests built for it, mlfs with
// --profile and the profile's description.
// Runs it in `dir`.
ProgramRun run_estimator_in(const std::filesystem::path& dir,
                            const std::vector<std::string>& env = {});
// Its command line for /bin/sh, each word quoted.
std::string estimator_command();
// The name its messages begin with ("mlfs_sim: ...").
std::string estimator_name();
