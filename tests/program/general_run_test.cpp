// Whole runs of mlfs --profile on shapes of the general model: the files it
// writes and their shapes, the same bytes on any number of threads, and the
// faults of such data.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "profile/description.h"
#include "profile/runtime_dims.h"
#include "support/files.h"
#include "support/general_data.h"
#include "support/run_program.h"

using namespace mlfs;
namespace fs = std::filesystem;

namespace {

// The path is built on MLFS_SOURCE_DIR, which is fixed at compile time, so the descriptions are
// found whatever folder the test binary starts in.
std::string profile_file(const std::string& name) {
    return std::string(MLFS_SOURCE_DIR) + "/tests/profiles/" + name + ".profile";
}

// A run folder: the description, data drawn from the model and the
// parameters they were drawn with as the start.
struct RunFolder {
    // Leaves a folder that is ready to run: description, data files and start values. The data and
    // parameters are drawn with fixed arguments, so two folders of one profile start from the same
    // inputs, which the thread test relies on.
    explicit RunFolder(const std::string& profile, double missing = 0.2)
        : desc(read_profile_description(profile_file(profile))), dm(shape_of(desc)) {
        // The copy gets a fixed name because run() passes "my.profile" for each profile; the .init
        // file and the results are named after desc.name instead.
        fs::copy_file(profile_file(profile), dir.path() / "my.profile");
        const GeneralParams p = example_params(dm, 5);
        tables = simulate_general(dm, p, 120, 6, missing, 17);
        rewrite();
        write_general_init(dm, p, (dir.path() / (desc.name + ".init")).string());
    }
    // Writes the tables as they stand now. A test that edits tables must call this before run(),
    // or the program reads the old data; the .init file is not touched.
    void rewrite() {
        write_general_files(dm, tables, dir.path().string(), desc.file_L2, desc.file_L1R,
                            desc.file_L1C);
    }
    // Each entry of env is a NAME=value pair for this run. The program works inside the folder, so
    // repeated runs of one RunFolder find the files that earlier ones left.
    ProgramRun run(const std::vector<std::string>& env = {}) const {
        return run_program(MLFS_BIN, {"--profile", "my.profile"}, dir.path(), env);
    }
    std::string file(const std::string& name) const { return read_file(dir.path() / name); }
    // Members are initialised in this order, whatever the constructor's list says: dm is computed
    // from desc, so desc must stay above it.
    ScratchDir dir;
    ProfileDescription desc;
    RuntimeDims dm;
    GeneralTables tables;
};

// The numbers on each line of a file.
std::vector<std::vector<double>> lines_of(const std::string& text) {
    std::vector<std::vector<double>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        // The row is added before its words are read, so a blank line counts as a row of no
        // numbers.
        out.emplace_back();
        // Reading stops at the first word that is not a number: "1 2 x 4" gives two numbers, and
        // so fails a check for four columns.
        for (double x; words >> x;) out.back().push_back(x);
    }
    return out;
}

void expect_shape(const std::string& text, size_t rows, size_t columns, const std::string& what) {
    const auto lines = lines_of(text);
    EXPECT_EQ(lines.size(), rows) << what;
    for (const auto& l : lines) EXPECT_EQ(l.size(), columns) << what;
}

// The fixture holds no state; each test builds its own folder from the profile name in GetParam().
class GeneralRun : public ::testing::TestWithParam<const char*> {};

TEST_P(GeneralRun, WritesEveryFileOfTheModelInItsShape) {
    RunFolder f(GetParam());
    const ProgramRun r = f.run();
    ASSERT_EQ(r.exit_status, 0) << r.output;
    const RuntimeDims& dm = f.dm;
    const std::string& name = f.desc.name;
    const size_t nR = static_cast<size_t>(dm.R.nY), nC = static_cast<size_t>(dm.C.nY);
    expect_shape(f.file(name + ".alp"), static_cast<size_t>(dm.nalpha), 1, ".alp");
    expect_shape(f.file(name + ".v2"), static_cast<size_t>(dm.d2), static_cast<size_t>(dm.d2), ".v2");
    expect_shape(f.file(name + ".sgRR"), nR, nR, ".sgRR");
    expect_shape(f.file(name + ".S2I"), static_cast<size_t>(dm.npar), static_cast<size_t>(dm.npar), ".S2I");
    // One line per simulated unit, the 120 that RunFolder asks for.
    expect_shape(f.file("l2res.out"), 120, static_cast<size_t>(1 + dm.nY2 + dm.d2), "l2res.out");
    // The number of level-1 records depends on the draw, so only their width is fixed: with two
    // kind-R outcomes a line holds 1 + 2 * 2 = 5 numbers.
    const auto records = lines_of(f.file("l1Rres.out"));
    ASSERT_FALSE(records.empty());
    for (const auto& l : records) EXPECT_EQ(l.size(), 1 + 2 * nR);
    // The kind-C files must be there exactly when the model has kind-C outcomes; an empty file for
    // a model without them would fail too.
    EXPECT_EQ(fs::exists(f.dir.path() / (name + ".sgCC")), nC > 0);
    EXPECT_EQ(fs::exists(f.dir.path() / "l1Cres.out"), nC > 0);
    if (nC > 0) expect_shape(f.file(name + ".sgCC"), nC, nC, ".sgCC");
    // The console's blocks show the level-1 covariances at their size.
    EXPECT_NE(r.output.find("sgRR\n"), std::string::npos);
    EXPECT_EQ(r.output.find("sgCC\n") != std::string::npos, nC > 0);
}

TEST_P(GeneralRun, WritesTheSameBytesOnAnyNumberOfThreads) {
    RunFolder one(GetParam()), four(GetParam());
    const ProgramRun a = one.run({"MLFS_THREADS=1"}), b = four.run({"MLFS_THREADS=4"});
    ASSERT_EQ(a.exit_status, 0) << a.output;
    ASSERT_EQ(b.exit_status, 0) << b.output;
    EXPECT_EQ(a.output, b.output);
    // The folder also holds the inputs, so this confirms as well that both runs started from the
    // same data.
    for (const auto& e : fs::directory_iterator(one.dir.path()))
        EXPECT_EQ(one.file(e.path().filename().string()), four.file(e.path().filename().string()))
            << e.path().filename();
}

TEST_P(GeneralRun, WritesTheObservedAndRobustCovariancesOnRequest) {
    RunFolder f(GetParam());
    const ProgramRun r = f.run({"MLFS_SE=observed"});
    ASSERT_EQ(r.exit_status, 0) << r.output;
    const size_t npar = static_cast<size_t>(f.dm.npar);
    for (const char* suffix : {".vcov_observed", ".vcov_robust"}) {
        auto lines = lines_of(f.file(f.desc.name + suffix));
        // One line of estimates, then a square matrix of order npar.
        ASSERT_EQ(lines.size(), npar + 1) << suffix;
        lines.erase(lines.begin());  // the line of the estimates
        for (size_t i = 0; i < npar; ++i) {
            ASSERT_EQ(lines[i].size(), npar);
            EXPECT_GT(lines[i][i], 0.0) << suffix << " " << i;
            // Exact equality is meant, as both triangles should print the same value. Row j was
            // checked for its length in an earlier turn, so lines[j][i] is within range.
            for (size_t j = 0; j < i; ++j) EXPECT_EQ(lines[i][j], lines[j][i]);
        }
    }
}

// Each TEST_P above runs once for each of these profiles; the list has to keep one without kind-C
// outcomes and one with them for both sides of the nC checks to be used.
INSTANTIATE_TEST_SUITE_P(Profiles, GeneralRun,
                         ::testing::Values("test_gen_two_level2", "test_gen_bivariate",
                                           "test_gen_one_kind", "test_gen_zero_mean"));

TEST(GeneralRunLoop, TheDefaultIsTheAcceleratedLoopAndNoneThePlainPasses) {
    // All three runs share this folder, so they read the same data and start values.
    RunFolder f("test_gen_two_outcomes");
    const ProgramRun plain = f.run({"MLFS_ACCEL=none"});
    ASSERT_EQ(plain.exit_status, 0) << plain.output;
    EXPECT_EQ(plain.output.find("SQUAREM cycle"), std::string::npos);
    const ProgramRun by_default = f.run();
    ASSERT_EQ(by_default.exit_status, 0) << by_default.output;
    EXPECT_NE(by_default.output.find("SQUAREM cycle"), std::string::npos);
    EXPECT_EQ(by_default.output, f.run({"MLFS_ACCEL=squarem"}).output);
}

TEST(GeneralRunFaults, AnOutcomeMissingEverywhereStopsTheRunInOneLine) {
    RunFolder f("test_gen_two_level2");
    // y2 holds the units one after another with two outcomes each, so j * 2 + 1 is the second
    // outcome of unit j: index 7 for unit 3. The message counts outcomes from 1 and calls it
    // outcome 2. The stride fits only a profile with two level-2 outcomes.
    for (size_t j = 0; j < f.tables.id2.size(); ++j) f.tables.y2[j * 2 + 1] = std::nan("");
    f.rewrite();
    const ProgramRun r = f.run();
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.output.find("\nOutcome 2 of the level-2 outcomes in " + f.desc.file_L2 +
                            " is missing in every unit: the model cannot be estimated without "
                            "it!\n"),
              std::string::npos)
        << r.output;
    // No pass block may appear: the run has to stop before the first iteration is reported.
    EXPECT_EQ(r.output.find("Iter."), std::string::npos);
}

TEST(GeneralRunFaults, AShortInitialValueFileSaysWhatItShouldHold) {
    RunFolder f("test_gen_bivariate");
    // Replaces the full start file with six numbers: the four of v2 and only two of the four of
    // alpha.
    write_file(f.dir.path() / (f.desc.name + ".init"), "1 0 0 1 0.5 0.5\n");
    const ProgramRun r = f.run();
    EXPECT_EQ(r.exit_status, 1);
    // The 12 is the sum of the sizes listed: 4 for v2, 4 for alpha, 4 for sgRR and 0 for sgCC, as
    // this profile has no kind-C outcomes.
    EXPECT_NE(r.output.find("holds 6 numbers before its first that is not one, not the 12 of v2 "
                            "(2 x 2), alpha (4), sgRR (2 x 2) and sgCC (0 x 0)!"),
              std::string::npos)
        << r.output;
}

TEST(GeneralRunFaults, ARunOfOneKindLeavesNoKindCFilesOfAnEarlierRun) {
    RunFolder f("test_gen_one_kind");
    write_file(f.dir.path() / "l1Cres.out", "1 2 3\n");
    write_file(f.dir.path() / (f.desc.name + ".sgCC"), "4\n");
    ASSERT_EQ(f.run().exit_status, 0);
    EXPECT_FALSE(fs::exists(f.dir.path() / "l1Cres.out"));
    EXPECT_FALSE(fs::exists(f.dir.path() / (f.desc.name + ".sgCC")));
}

}  // namespace
