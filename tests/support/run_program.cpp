/*
 * Runs programs in child processes, collecting what they print, and provides the temporary folders
 * they run in. The estimator helpers take their arguments from estimator_args, so the direct run
 * and the shell command line start the same program in the same way.
 */
#include "support/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "profile/model_profile.h"

using namespace mlfs;

ScratchDir::ScratchDir() {
    // The process id keeps test processes apart, the atomic counter the objects within one
    // process.
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("mlfs_test_" + std::to_string(::getpid()) + "_" +
                        std::to_string(counter++));
        // create_directory returns false for a folder that already exists, so a leftover one is
        // passed over and the next number tried; other errors throw and end the loop.
        if (std::filesystem::create_directory(path_)) break;
    }
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all reports failure without throwing, which would end the program
    // from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, const std::vector<std::string>& env) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        // From here on a relative program path is resolved against dir.
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        for (const std::string& e : env) {
            // Splits at the first '=', so "A=B=C" sets A to "B=C". The change stays in the child.
            const size_t eq = e.find('=');
            if (eq == std::string::npos) ::unsetenv(e.c_str());
            else ::setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    // Output is drained before waitpid: a child that fills the pipe would otherwise block while
    // the parent waits for it. The read ends only because the parent has closed its own write end.
    ProgramRun run;
    char buf[65536];
    ssize_t got;
    while ((got = ::read(pipefd[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(got));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

namespace {

// The description given to mlfs, or "" for the program built for the profile.
constexpr const char* kDescription = MLFS_PROGRAM_PROFILE;

std::vector<std::string> estimator_args() {
    if (*kDescription == '\0') return {};
    return {"--profile", kDescription};
}

// Closes the quotes around an embedded quote: it's becomes 'it'\''s'.
std::string sh_quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        if (c == '\'') q.append("'\\''");
        else q.push_back(c);
    }
    q.push_back('\'');
    return q;
}

}  // namespace

ProgramRun run_estimator_in(const std::filesystem::path& dir, const std::vector<std::string>& env) {
    return run_program(MLFS_PROGRAM, estimator_args(), dir, env);
}

std::string estimator_command() {
    std::string command = sh_quoted(MLFS_PROGRAM);
    for (const std::string& a : estimator_args()) command.append(" ").append(sh_quoted(a));
    return command;
}

std::string estimator_name() {
    std::string name = "mlfs";
    if (*kDescription == '\0') name.append("_").append(ModelProfile::name);
    return name;
}
