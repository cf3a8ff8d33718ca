// The number of threads changes nothing but the speed: whole runs at 1, 2,
// 3 and 7 threads give the same bytes in every file and on the console, a
// unit that stops the run stops it with its own messages only, and a bad
// MLFS_THREADS stops the run before anything is read or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "profile/model_profile.h"
#include "run_helpers.h"
#include "support/simulated_data.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

const int kThreadCounts[] = {1, 2, 3, 7};

std::vector<std::string> threads(int n) { return {"MLFS_THREADS=" + std::to_string(n)}; }

// Every file that a run leaves, by name, with the console as "console".
std::vector<std::pair<std::string, std::string>> run_outputs(const fs::path& dir,
                                                             const ProgramRun& run) {
    std::vector<std::pair<std::string, std::string>> out{{"console", run.output}};
    for (const auto& group : {output_files(), result_files()})
        for (const std::string& f : group)
            out.emplace_back(f, fs::exists(dir / f) ? read_file(dir / f) : "<absent>");
    return out;
}

// The stored expected run of the profile, at every thread count.
TEST(Threads, StoredRunIsTheSameAtEveryThreadCount) {
    const fs::path fixture =
        fs::path(MLFS_SOURCE_DIR) / "tests" / "program" / "fixtures" / ModelProfile::name;
    for (int t : kThreadCounts) {
        ScratchDir dir;
        for (const std::string& f : input_files()) fs::copy_file(fixture / f, dir.path() / f);
        ProgramRun run = run_estimator_in(dir.path(), threads(t));
        ASSERT_EQ(run.exit_status, 0) << "threads " << t << "\n" << run.output;
        for (const auto& [name, text] : run_outputs(dir.path(), run)) {
            const fs::path expected =
                fixture / "expected" / (name == "console" ? "console.txt" : name);
            EXPECT_EQ(first_difference(read_file(expected), text), "")
                << name << " at " << t << " threads";
        }
    }
}

// A data set drawn by the simulator over several blocks of units (the loop
// takes units in blocks), with units without records of a kind and missing
// values at both levels: all outputs equal at every thread count.
TEST(Threads, ManyBlocksAreTheSameAtEveryThreadCount) {
    ScratchDir data;
    ProgramRun made = run_program(MLFS_SIMULATE,
                                  {"--out", data.path().string(), "--units", "5000", "--records-R",
                                   "4", "--records-C", "4", "--no-records", "0.1", "--seed", "3"},
                                  data.path());
    ASSERT_EQ(made.exit_status, 0) << made.output;
    std::vector<std::pair<std::string, std::string>> first;
    for (int t : kThreadCounts) {
        ScratchDir dir;
        for (const std::string& f : input_files()) fs::copy_file(data.path() / f, dir.path() / f);
        ProgramRun run = run_estimator_in(dir.path(), threads(t));
        ASSERT_EQ(run.exit_status, 0) << run.output;
        auto out = run_outputs(dir.path(), run);
        if (first.empty()) {
            first = out;
            continue;
        }
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(first_difference(first[i].second, out[i].second), "")
                << out[i].first << " at " << t << " threads";
    }
}

// Replaces the first z-covariate of the first observed kind-R record of
// each unit in `ids` by 1e200: that unit's Del overflows and is not
// positive definite.
std::string poison(const std::string& l1r, const std::set<int>& ids) {
    std::istringstream in(l1r);
    std::string line, out;
    std::set<int> done;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> tok;
        for (std::string t; fields >> t;) tok.push_back(t);
        const int id = std::stoi(tok[0]);
        const bool observed = tok[1][0] == '-' ? tok[1].size() > 1 : std::isdigit(tok[1][0]) != 0;
        if (ids.count(id) != 0 && done.count(id) == 0 && observed && tok.size() > 2) {
            tok[2] = "1e200";
            done.insert(id);
        }
        for (size_t i = 0; i < tok.size(); ++i) out += (i ? " " : "") + tok[i];
        out += "\n";
    }
    return out;
}

TEST(Threads, AUnitThatStopsTheRunPrintsOnlyItsOwnMessages) {
    if (nZR == 0) GTEST_SKIP() << "the profile has no kind-R z-covariate to overflow Del with";
    DataShape shape{5000, 1, 4, 0.0, 0.0, 0, 0, 77};
    DataFiles data = simulate(shape, true_values());
    // Two failing units far apart in the list, in different blocks of the
    // loop: only the first may speak.
    data.l1r = poison(data.l1r, {1001 + 2500, 1001 + 4600});
    std::string console;
    for (int t : kThreadCounts) {
        ScratchDir dir;
        write_inputs(dir.path(), data, init_text(neutral_values()));
        ProgramRun run = run_estimator_in(dir.path(), threads(t));
        EXPECT_EQ(run.exit_status, 1) << run.output;
        const std::string message = "\nMatrix, Del in get_Vb(), Not Positive Definite!!!\n";
        const size_t at = run.output.find(message);
        ASSERT_NE(at, std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(message, at + 1), std::string::npos) << "a second unit spoke";
        EXPECT_EQ(run.output.substr(at), message) << "output after the message";
        EXPECT_NE(run.output.find("causes singularity"), std::string::npos);
        if (console.empty()) console = run.output;
        EXPECT_EQ(first_difference(console, run.output), "") << t << " threads";
        for (const std::string& f : output_files()) EXPECT_EQ(read_file(dir.path() / f), "") << f;
        for (const std::string& f : result_files()) EXPECT_FALSE(fs::exists(dir.path() / f)) << f;
    }
}

TEST(Threads, BadThreadCountsStopBeforeAnythingIsReadOrWritten) {
    for (const char* value : {"0", "-2", "two", "", "4x", " 3", "1.5", "1025", "99999999999"}) {
        ScratchDir dir;
        write_file(dir.path() / "unrelated.txt", "x");
        ProgramRun run = run_estimator_in(dir.path(), {"MLFS_THREADS=" + std::string(value)});
        EXPECT_EQ(run.exit_status, 1) << "MLFS_THREADS=" << value;
        EXPECT_EQ(run.output, "\nMLFS_THREADS=\"" + std::string(value) +
                                  "\" is not a number of threads: give a whole number from 1 "
                                  "to 1024!\n");
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"unrelated.txt"}) << value;
    }
}

}  // namespace
