// The command line of mlfs: its help and version, and the faults it finds
// before a run starts, each with exit status 1 and nothing written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "run_helpers.h"
#include "support/run_program.h"

namespace {

struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* out_start;  // how standard output begins
};

TEST(MlfsCommandLine, HelpVersionAndFaults) {
    ScratchDir dir;
    {
        std::ofstream bad(dir.path() / "bad.profile");
        bad << "name = bad\nnW2 = 2\nnZR = 9\n";
    }
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, "usage: mlfs --profile FILE\n"},
        {"version", {"--version"}, 0, "mlfs "},
        {"no profile", {}, 1, ""},
        {"unknown argument", {"--profil", "x"}, 1, ""},
        {"profile without a file", {"--profile"}, 1, ""},
        {"profile twice", {"--profile", "a", "--profile", "b"}, 1, ""},
        {"no such description", {"--profile", "missing.profile"}, 1, ""},
        {"bad description", {"--profile", "bad.profile"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run = run_program(MLFS_PROGRAM, c.args, dir.path());
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.output.rfind(c.out_start, 0), 0u) << run.output;
        if (c.status != 0) {
            EXPECT_EQ(run.output, "");
        }
    }
    // The faults are found before anything in the folder is touched.
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"bad.profile"}));
}

TEST(MlfsCommandLine, ADescriptionFaultNamesTheFileAndLine) {
    ScratchDir dir;
    {
        std::ofstream bad(dir.path() / "bad.profile");
        bad << "name = bad\nnW2 = 2\nnZR = 9\n";
    }
    ProgramRun run = run_program("/bin/sh", {"-c", std::string("'") + MLFS_PROGRAM +
                                                       "' --profile bad.profile 2>&1"},
                                 dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "bad.profile:3: nZR must be a whole number from 0 to 8, not '9'\n");
}

// A description that is not a regular file is refused at once: a FIFO is
// never opened for a read that would wait for a writer, a device never read.
TEST(MlfsCommandLine, ADescriptionThatIsNotARegularFileIsRefused) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.profile").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder.profile");
    const std::set<std::string> before = files_in(dir.path());
    const struct {
        const char* file;
        const char* kind;
    } cases[] = {{"fifo.profile", "a FIFO"}, {"folder.profile", "a folder"}, {"/dev/zero", "a device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // timeout: a run that blocks on the FIFO fails instead of hanging.
        ProgramRun run = run_program("/bin/sh", {"-c", std::string("timeout 20 '") + MLFS_PROGRAM +
                                                           "' --profile " + c.file + " 2>&1"},
                                     dir.path());
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, std::string(c.file) + ": cannot read the profile description: it is " +
                                  c.kind + ", not a regular file\n");
    }
    EXPECT_EQ(files_in(dir.path()), before);
}

}  // namespace
