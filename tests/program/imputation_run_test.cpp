// MLFS_IMPUTE through the real program: a bad value of any of its
// variables stops the run before it touches a file; the run's own files
// stay as they are without it (the report adds one line that states the
// request); block 0 is the data and every observed cell is the same in
// every block; the same bytes at 1 and 7 threads; the first imputations of
// a longer run are those of a shorter one; a new seed changes only drawn
// cells; and fixed imputations take the estimates.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "profile/model_profile.h"
#include "run_helpers.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

std::string stem() { return ModelProfile::name; }
const char* const kSuffixes[] = {".imp_L2", ".imp_L1R", ".imp_L1C", ".imp_theta"};

ProgramRun run_in(const fs::path& dir, std::vector<std::string> env) {
    copy_inputs(fixture_dir(), dir);
    return run_estimator_in(dir, env);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string t; in >> t;) w.push_back(t);
    return w;
}

TEST(Imputation, BadValuesStopTheRunBeforeItTouchesAFile) {
    struct Case {
        std::string env, message;
    };
    const Case cases[] = {
        {"MLFS_IMPUTE=0", "\nMLFS_IMPUTE=\"0\" is not a number of imputations: give a whole number from 1 to "
                          "10000, or leave it unset!\n"},
        {"MLFS_IMPUTE=five", "\nMLFS_IMPUTE=\"five\" is not a number of imputations"},
        {"MLFS_IMPUTE_SEED=-1", "\nMLFS_IMPUTE_SEED=\"-1\" is not a seed: give a whole number from 0 to "
                                "18446744073709551615!\n"},
        {"MLFS_IMPUTE_SEED=18446744073709551616", "is not a seed"},
        {"MLFS_IMPUTE_METHOD=bayes", "\nMLFS_IMPUTE_METHOD=\"bayes\" is not a method: give proper"},
        {"MLFS_IMPUTE_OUTPUT=wide", "\nMLFS_IMPUTE_OUTPUT=\"wide\" is not an output: give long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        ScratchDir dir;
        copy_inputs(fixture_dir(), dir.path());
        const auto before = files_in(dir.path());
        const ProgramRun run = run_estimator_in(dir.path(), {"MLFS_IMPUTE=3", c.env});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(files_in(dir.path()), before);
    }
}

TEST(Imputation, KeepsTheRunsFilesAndTheObservedCells) {
    ScratchDir plain, imputed;
    const ProgramRun a = run_in(plain.path(), {});
    const ProgramRun b = run_in(imputed.path(), {"MLFS_IMPUTE=3"});
    ASSERT_EQ(a.exit_status, 0);
    ASSERT_EQ(b.exit_status, 0) << b.output;
    // The console of the fit, then the imputations' lines.
    ASSERT_EQ(b.output.compare(0, a.output.size(), a.output), 0);
    EXPECT_NE(b.output.find("imputation    3 of 3: "), std::string::npos);
    for (const std::string& f : output_files()) {
        const std::string x = read_file(plain.path() / f), y = read_file(imputed.path() / f);
        if (f == stem() + ".out")
            EXPECT_EQ(y, x + "\nImputations: MLFS_IMPUTE=3, MLFS_IMPUTE_METHOD=proper, MLFS_IMPUTE_SEED=1\n");
        else
            EXPECT_EQ(first_difference(x, y), "") << f;
    }
    for (const std::string& f : result_files())
        EXPECT_EQ(first_difference(read_file(plain.path() / f), read_file(imputed.path() / f)), "") << f;

    // Per data file: block 0 lists the file's rows in input order, with NA at
    // the missing outcomes; blocks 1..3 repeat every column but the drawn cells.
    const std::string inputs[3] = {input_files()[0], input_files()[1], input_files()[2]};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kSuffixes[i]);
        const std::vector<std::string> data = lines(read_file(imputed.path() / inputs[i]));
        const std::vector<std::string> imp = lines(read_file(imputed.path() / (stem() + kSuffixes[i])));
        const size_t n = data.size();
        ASSERT_EQ(imp.size(), 1 + 4 * n);
        EXPECT_EQ(words(imp[0])[3], "y");
        EXPECT_EQ(words(imp[0])[4], "imputed");
        for (size_t r = 0; r < n; ++r) {
            const std::vector<std::string> row0 = words(imp[1 + r]), given = words(data[r]);
            ASSERT_EQ(row0[0], "0");
            ASSERT_EQ(row0[1], std::to_string(r + 1));
            const bool missing = row0[4] == "1";
            EXPECT_EQ(missing, row0[3] == "NA");
            EXPECT_EQ(std::stod(row0[2]), std::stod(given[0]));
            if (!missing) {
                EXPECT_EQ(std::stod(row0[3]), std::stod(given[1]));
            }
            for (int m = 1; m <= 3; ++m) {
                std::vector<std::string> row = words(imp[1 + m * n + r]);
                ASSERT_EQ(row[0], std::to_string(m));
                if (missing) {
                    EXPECT_NE(row[3], "NA");
                    row[3] = "NA";
                }
                row[0] = "0";
                EXPECT_EQ(row, row0);
            }
        }
    }
}

TEST(Imputation, SameBytesAtAnyThreadCountAndForAnyNumberOfImputations) {
    ScratchDir one, seven, longer, reseeded;
    ASSERT_EQ(run_in(one.path(), {"MLFS_IMPUTE=2", "MLFS_THREADS=1"}).exit_status, 0);
    ASSERT_EQ(run_in(seven.path(), {"MLFS_IMPUTE=2", "MLFS_THREADS=7"}).exit_status, 0);
    ASSERT_EQ(run_in(longer.path(), {"MLFS_IMPUTE=4"}).exit_status, 0);
    ASSERT_EQ(run_in(reseeded.path(), {"MLFS_IMPUTE=2", "MLFS_IMPUTE_SEED=2"}).exit_status, 0);
    for (const char* suffix : kSuffixes) {
        SCOPED_TRACE(suffix);
        const std::string f = stem() + suffix;
        const std::string a = read_file(one.path() / f);
        EXPECT_EQ(first_difference(a, read_file(seven.path() / f)), "");
        // The first two imputations of four are the two of two.
        const std::string b = read_file(longer.path() / f);
        if (std::string(suffix) == ".imp_theta") {
            EXPECT_EQ(b.compare(0, a.size(), a), 0);
            continue;
        }
        const std::vector<std::string> la = lines(a), lb = lines(b), lc = lines(read_file(reseeded.path() / f));
        const size_t n = (la.size() - 1) / 3;
        ASSERT_EQ(lb.size(), 1 + 5 * n);
        for (size_t i = 0; i < la.size(); ++i) EXPECT_EQ(la[i], lb[i]);
        // Another seed: the same rows but for the drawn cells, and those differ.
        ASSERT_EQ(lc.size(), la.size());
        for (size_t i = 1 + n; i < la.size(); ++i) {
            std::vector<std::string> x = words(la[i]), y = words(lc[i]);
            if (x[4] == "1") {
                EXPECT_NE(x[3], y[3]);
                x[3] = y[3];
            }
            EXPECT_EQ(x, y);
        }
    }
}

TEST(Imputation, FixedImputationsTakeTheEstimates) {
    ScratchDir dir;
    const ProgramRun run = run_in(dir.path(), {"MLFS_IMPUTE=2", "MLFS_IMPUTE_METHOD=fixed"});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::vector<std::string> theta = lines(read_file(dir.path() / (stem() + ".imp_theta")));
    ASSERT_EQ(theta.size(), 3u);
    std::vector<std::string> first = words(theta[1]), second = words(theta[2]);
    EXPECT_EQ(first[0], "1");
    EXPECT_EQ(second[0], "2");
    first.erase(first.begin());
    second.erase(second.begin());
    EXPECT_EQ(first, second);
    // The estimates of alpha, as the .alp file holds them to ten decimals.
    const std::vector<double> alp = read_numbers(dir.path() / (stem() + ".alp"));
    for (size_t i = 0; i < alp.size(); ++i) EXPECT_NEAR(std::stod(first[i]), alp[i], 1e-10);
}

}  // namespace

namespace {

// MLFS_IMPUTE_OUTPUT=cells writes the drawn cells of the long files, and
// nothing else.
TEST(Imputation, TheCellsOutputHoldsTheDrawnCellsOfTheLongFiles) {
    ScratchDir full, cells;
    ASSERT_EQ(run_in(full.path(), {"MLFS_IMPUTE=2"}).exit_status, 0);
    ASSERT_EQ(run_in(cells.path(), {"MLFS_IMPUTE=2", "MLFS_IMPUTE_OUTPUT=cells"}).exit_status, 0);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(kSuffixes[f]);
        const std::string name = stem() + kSuffixes[f];
        const std::vector<std::string> longer = lines(read_file(full.path() / name));
        std::string expected = ".imp .id id outcome value\n";
        for (size_t i = 1; i < longer.size(); ++i) {
            const std::vector<std::string> w = words(longer[i]);
            if (w[0] != "0" && w[4] == "1") expected += w[0] + " " + w[1] + " " + w[2] + " y " + w[3] + "\n";
        }
        EXPECT_EQ(first_difference(expected, read_file(cells.path() / name)), "");
    }
    EXPECT_EQ(read_file(full.path() / (stem() + ".imp_theta")), read_file(cells.path() / (stem() + ".imp_theta")));
}

}  // namespace
