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

// An environment variable set for a program: name and value.
struct EnvSetting {
    std::string name, value;
};

// Runs `program` with `args` in `dir`, capturing standard output, with the
// variables of `env` set in its environment.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, const std::vector<EnvSetting>& env = {});

// Runs this build's estimator (mlfs_sim or mlfs_w, as the test's profile) in `dir`.
ProgramRun run_estimator_in(const std::filesystem::path& dir,
                            const std::vector<EnvSetting>& env = {});
