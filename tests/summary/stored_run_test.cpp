// A stored run of each profile summarised and compared with its expected
// table (checked by hand once: names against the layout of alpha, v2 and S2I;
// a few standard errors and intervals recomputed); the CSV rows against the
// final-value files themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "summary_run.h"
#include "support/files.h"
#include "support/run_program.h"

namespace {

}  // namespace

void PrintTo(const StoredRun* run, std::ostream* os) { *os << run->folder; }

namespace {

class StoredRunTest : public ::testing::TestWithParam<const StoredRun*> {};

TEST_P(StoredRunTest, PrintsTheExpectedTableAndCsv) {
    const StoredRun& run = *GetParam();
    ScratchDir dir;
    copy_files(run, output_files(run), dir.path());
    SummaryRun r = run_summary(dir.path(), {"--csv", "table.csv"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, read_file(fixture_dir(run) / "expected_summary.txt"));
    EXPECT_EQ(read_file(dir.path() / "table.csv"), read_file(fixture_dir(run) / "expected.csv"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "table.csv.partial"));

    SummaryRun named = run_summary(dir.path(), {run.stem});
    EXPECT_EQ(named.exit_status, 0);
    EXPECT_EQ(named.out, r.out);
}

// Every row: the estimate is the final value at its place in S2I, se is
// sqrt of S2I's diagonal there, z and the interval follow from them. The CSV
// numbers read back to the very doubles the program computed.
TEST_P(StoredRunTest, CsvRowsAreTheFinalValuesWithSqrtOfS2IDiagonal) {
    const StoredRun& run = *GetParam();
    ScratchDir dir;
    copy_files(run, output_files(run), dir.path());
    ASSERT_EQ(run_summary(dir.path(), {"--csv", "t.csv"}).exit_status, 0);
    auto csv = parse_csv(read_file(dir.path() / "t.csv"));

    std::string stem = run.stem;
    std::vector<double> alpha = read_all_numbers(dir.path() / (stem + ".alp"));
    std::vector<double> v2 = read_all_numbers(dir.path() / (stem + ".v2"));
    std::vector<double> S2I = read_all_numbers(dir.path() / (stem + ".S2I"));
    double sgRR = read_all_numbers(dir.path() / (stem + ".sgRR")).at(0);
    double sgCC = read_all_numbers(dir.path() / (stem + ".sgCC")).at(0);
    const int n = run.d2, npar = run.npar;
    std::vector<double> estimate(alpha);
    estimate.resize(npar);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) estimate[run.nalpha + i * n - i * (i - 1) / 2 + (j - i)] = v2[i * n + j];
    estimate[npar - 2] = sgRR;
    estimate[npar - 1] = sgCC;

    ASSERT_EQ(csv.size(), static_cast<size_t>(npar) + 1);
    EXPECT_EQ(csv[0], (std::vector<std::string>{"name", "block", "estimate", "se", "z", "lower", "upper"}));
    for (int k = 0; k < npar; ++k) {
        const auto& row = csv[k + 1];
        ASSERT_EQ(row.size(), 7u) << "row " << k;
        double est = csv_number(row[2]), se = csv_number(row[3]);
        EXPECT_EQ(est, estimate[k]) << row[0];
        EXPECT_EQ(se, std::sqrt(S2I[static_cast<size_t>(k) * npar + k])) << row[0];
        EXPECT_EQ(csv_number(row[4]), est / se) << row[0];
        EXPECT_EQ(csv_number(row[5]), est - 1.959963984540054 * se) << row[0];
        EXPECT_EQ(csv_number(row[6]), est + 1.959963984540054 * se) << row[0];
    }
}

// A fresh run of the estimator on the stored inputs is summarised like the
// stored run; with the sim data the fit is well inside the parameter space.
TEST_P(StoredRunTest, FreshRunOfTheEstimatorGivesTheSameSummary) {
    const StoredRun& run = *GetParam();
    ScratchDir dir;
    copy_files(run, input_files(run), dir.path());
    ASSERT_EQ(run_program(run.program, {}, dir.path()).exit_status, 0);
    SummaryRun r = run_summary(dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, read_file(fixture_dir(run) / "expected_summary.txt"))
        << "the estimator no longer reproduces the stored run in " << fixture_dir(run)
        << "; if that change is intended, remake the stored run (see fixtures/README.md)";
    if (std::string(run.folder) == "sim") {
        EXPECT_NE(r.out.find("\nNo boundary flag: v2 lies inside the positive-definite region.\n"),
                  std::string::npos);
        EXPECT_EQ(r.out.find("FLAG:"), std::string::npos);
    }
}

// A fit finished by Newton steps: the passes line splits the count of the
// .itr file into scoring passes and Newton iterations, and a singular v2's
// rank line of the report is repeated beneath it.
TEST_P(StoredRunTest, ANewtonFinishGivesBothCountsAndTheRankOfV2) {
    const StoredRun& run = *GetParam();
    ScratchDir dir;
    copy_files(run, input_files(run), dir.path());
    ProgramRun fit = run_program(run.program, {}, dir.path(), {"MLFS_ACCEL=newton"});
    ASSERT_EQ(fit.exit_status, 0);
    const std::regex counts("\nMLFS_ACCEL=newton: (\\d+) passes, (\\d+) Newton iterations");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(fit.output, m, counts));
    const int passes = std::stoi(m[1]), iterations = std::stoi(m[2]);
    SummaryRun r = run_summary(dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("\nPasses: " + std::to_string(passes + iterations) + " (" + std::to_string(passes) +
                         " scoring passes and " + std::to_string(iterations) + " Newton iterations)\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("v2 has rank"), std::string::npos);
    const std::filesystem::path report = dir.path() / (std::string(run.stem) + ".out");
    write_file(report, read_file(report) + "\nv2 has rank 4 of " + std::to_string(run.d2) + " at the maximum\n");
    r = run_summary(dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(" Newton iterations)\n        v2 has rank 4 of " + std::to_string(run.d2) + " at the maximum\n"),
              std::string::npos)
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(Profiles, StoredRunTest, ::testing::Values(&stored_sim, &stored_w),
                         [](const auto& info) { return std::string(info.param->folder); });

// The names at the places where the layouts differ: the kind-R level-2
// design of L1Cw8Rw1R2A (intercept and w1..w4 for the intercept, one constant
// for the slope), the Kronecker blocks, and v2 in index-map order.
TEST(StoredRunNames, NameTheElementsByTheirLayout) {
    struct Case {
        const StoredRun* run;
        int position;
        const char* name;
        const char* block;
    };
    const Case cases[] = {
        {&stored_sim, 0, "R fixed d1", "R fixed"},
        {&stored_sim, 1, "C fixed d1", "C fixed"},
        {&stored_sim, 2, "R intercept ~ 1", "R coefficient means"},
        {&stored_sim, 3, "R intercept ~ w1", "R coefficient means"},
        {&stored_sim, 4, "R slope z1 ~ 1", "R coefficient means"},
        {&stored_sim, 5, "R slope z1 ~ w1", "R coefficient means"},
        {&stored_sim, 6, "C intercept ~ 1", "C coefficient means"},
        {&stored_sim, 9, "C slope z1 ~ w1", "C coefficient means"},
        {&stored_sim, 10, "Y2 ~ 1", "Y2 mean"},
        {&stored_sim, 11, "Y2 ~ w1", "Y2 mean"},
        {&stored_sim, 12, "var(R intercept)", "v2"},
        {&stored_sim, 16, "cov(R intercept, Y2)", "v2"},
        {&stored_sim, 17, "var(R slope z1)", "v2"},
        {&stored_sim, 26, "var(Y2)", "v2"},
        {&stored_sim, 27, "var(R level-1 error)", "sgRR"},
        {&stored_sim, 28, "var(C level-1 error)", "sgCC"},
        {&stored_w, 4, "R fixed d5", "R fixed"},
        {&stored_w, 5, "C fixed d1", "C fixed"},
        {&stored_w, 12, "C fixed d8", "C fixed"},
        {&stored_w, 13, "R intercept ~ 1", "R coefficient means"},
        {&stored_w, 17, "R intercept ~ w4", "R coefficient means"},
        {&stored_w, 18, "R slope z1 ~ 1", "R coefficient means"},
        {&stored_w, 19, "C intercept ~ 1", "C coefficient means"},
        {&stored_w, 26, "C intercept ~ w7", "C coefficient means"},
        {&stored_w, 27, "C slope z1 ~ 1", "C coefficient means"},
        {&stored_w, 50, "C slope z3 ~ w7", "C coefficient means"},
        {&stored_w, 51, "Y2 ~ 1", "Y2 mean"},
        {&stored_w, 58, "Y2 ~ w7", "Y2 mean"},
        {&stored_w, 59, "var(R intercept)", "v2"},
        {&stored_w, 65, "cov(R intercept, Y2)", "v2"},
        {&stored_w, 66, "var(R slope z1)", "v2"},
        {&stored_w, 86, "var(Y2)", "v2"},
        {&stored_w, 87, "var(R level-1 error)", "sgRR"},
        {&stored_w, 88, "var(C level-1 error)", "sgCC"},
    };
    for (const StoredRun* run : {&stored_sim, &stored_w}) {
        ScratchDir dir;
        copy_files(*run, output_files(*run), dir.path());
        ASSERT_EQ(run_summary(dir.path(), {"--csv", "t.csv"}).exit_status, 0);
        auto csv = parse_csv(read_file(dir.path() / "t.csv"));
        for (const Case& c : cases) {
            if (c.run != run) continue;
            ASSERT_LT(static_cast<size_t>(c.position) + 1, csv.size());
            EXPECT_EQ(csv[c.position + 1][0], c.name) << run->folder << " position " << c.position;
            EXPECT_EQ(csv[c.position + 1][1], c.block) << run->folder << " position " << c.position;
        }
    }
}

}  // namespace

namespace {

// A z value of 1e150 (an se of 1e-150) is printed whole, all its digits
// (regression: the table's numbers were formatted into 64 bytes, which cut
// such a z short).
TEST(StoredRunTable, AHugeZIsPrintedWhole) {
    ScratchDir dir;
    copy_files(stored_sim, output_files(stored_sim), dir.path());
    std::string S2I = read_file(dir.path() / "sim.S2I");
    const size_t first = S2I.find_first_not_of(' '), end = S2I.find(' ', first);
    S2I.replace(first, end - first, "1e-300");
    write_file(dir.path() / "sim.S2I", S2I);
    const SummaryRun run = run_summary(dir.path(), {"--se", "opg"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const size_t at = run.out.find("\n  R fixed d1 ");
    ASSERT_NE(at, std::string::npos) << run.out;
    std::istringstream row(run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1));
    std::vector<std::string> fields;
    for (std::string f; row >> f;) fields.push_back(f);
    ASSERT_EQ(fields.size(), 8u);  // R fixed d1, estimate, se, z, lower, upper
    const double z = read_all_numbers(dir.path() / "sim.alp").at(0) / std::sqrt(1e-300);
    std::string expect(400, '\0');
    expect.resize(static_cast<size_t>(std::snprintf(expect.data(), expect.size(), "%.2f", z)));
    EXPECT_GT(expect.size(), 150u);
    EXPECT_EQ(fields[5], expect);
}

}  // namespace
