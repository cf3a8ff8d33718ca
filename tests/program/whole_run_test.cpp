// A whole run against a stored expected run. The fixture of each profile
// (fixtures/<profile>/) holds a small simulated data set with missing values
// at both levels, units without records and units with only kind-C records,
// a neutral start, and in expected/ the ten files and the console output of
// a run that was checked by hand once. Every byte must match: a change in
// the order of any floating-point operation shows up here. Remake the
// expected files with fixtures/regenerate.sh only after a deliberate,
// reviewed change of the numbers. MLFS_ACCEL=none is the same run.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "profile/model_profile.h"
#include "run_helpers.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

// Runs the program on the fixture with `env` and compares every file.
void expect_stored_run(const std::string& env) {
    ScratchDir dir;
    copy_inputs(fixture_dir(), dir.path());
    ProgramRun run = run_estimator_in(dir.path(), {env});
    ASSERT_EQ(run.exit_status, 0) << run.output;

    const fs::path expected = fixture_dir() / "expected";
    EXPECT_EQ(first_difference(read_file(expected / "console.txt"), run.output), "")
        << "console output";
    const std::vector<std::string> inputs = input_files();
    std::set<std::string> all(inputs.begin(), inputs.end());
    for (const auto& group : {output_files(), result_files()})
        for (const std::string& f : group) {
            all.insert(f);
            ASSERT_TRUE(fs::exists(dir.path() / f)) << f;
            EXPECT_EQ(first_difference(read_file(expected / f), read_file(dir.path() / f)), "")
                << f;
        }
    EXPECT_EQ(files_in(dir.path()), all) << "the run wrote other files";
}

TEST(WholeRun, MatchesTheStoredRunByteForByte) {
    for (const char* env : {"MLFS_ACCEL", "MLFS_ACCEL=none"}) {
        SCOPED_TRACE(env);
        expect_stored_run(env);
    }
}

}  // namespace
