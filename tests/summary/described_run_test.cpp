// Runs of profiles that mlfs_summary knows only from their description
// files (--profile): the whole-run fixtures of the test profiles summarised
// and compared with their expected tables (checked by hand once: the names
// against the layout of alpha and v2, including a profile without level-2
// covariates and one with random intercepts only), the names where the
// layouts differ, and a shipped profile read from its description summarised
// exactly as the built-in one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "summary_run.h"
#include "support/files.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

fs::path description(const std::string& name) {
    return fs::path(MLFS_SOURCE_DIR) / "tests" / "profiles" / (name + ".profile");
}

// The seven output files of the whole run of the test profile `name`.
void copy_run(const std::string& name, const fs::path& dir) {
    const fs::path from = fs::path(MLFS_SOURCE_DIR) / "tests" / "program" / "fixtures" / name /
                          "expected";
    for (const char* ext : {".out", ".alp", ".sgRR", ".sgCC", ".v2", ".S2I", ".itr"})
        fs::copy_file(from / (name + ext), dir / (name + ext));
    for (const char* result : {"l2res.out", "l1Rres.out", "l1Cres.out"})
        fs::copy_file(from / result, dir / result);
}

class DescribedRunTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DescribedRunTest, PrintsTheExpectedTableAndCsv) {
    const std::string name = GetParam();
    ScratchDir dir;
    copy_run(name, dir.path());
    SummaryRun r =
        run_summary(dir.path(), {"--profile", description(name).string(), "--csv", "t.csv"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    const fs::path expected = fs::path(MLFS_SUMMARY_FIXTURES) / name;
    EXPECT_EQ(r.out, read_file(expected / "expected_summary.txt"));
    EXPECT_EQ(read_file(dir.path() / "t.csv"), read_file(expected / "expected.csv"));
}

INSTANTIATE_TEST_SUITE_P(TestProfiles, DescribedRunTest, ::testing::Values("test_mixed", "test_now2", "test_ri", "test_design"),
                         [](const auto& info) { return std::string(info.param); });

// A run whose report has the REML line of MLFS_REML=1 is summarised as
// REML: its log-likelihood is the REML log-likelihood, and the criterion
// lme4 reports is -2 times it.
TEST(DescribedRunReml, TheReportsRemlLineNamesTheCriterion) {
    ScratchDir dir;
    copy_run("test_ri", dir.path());
    SummaryRun ml = run_summary(dir.path(), {"--profile", description("test_ri").string()});
    ASSERT_EQ(ml.exit_status, 0) << ml.err;
    const size_t at = ml.out.find("Log-likelihood: ");
    ASSERT_NE(at, std::string::npos);
    const double logl = std::stod(ml.out.substr(at + 16));
    {
        std::ofstream report(dir.path() / "test_ri.out", std::ios::app);
        report << "\nREML criterion at convergence: " << -2.0 * logl
               << " (the log-likelihood above is the REML log-likelihood, -1/2 of it)\n";
    }
    SummaryRun reml = run_summary(dir.path(), {"--profile", description("test_ri").string()});
    ASSERT_EQ(reml.exit_status, 0) << reml.err;
    std::string want = ml.out;
    const std::string line = ml.out.substr(at, ml.out.find('\n', at) + 1 - at);
    char criterion[96];
    std::snprintf(criterion, sizeof criterion, "        REML criterion at convergence: %f\n", -2.0 * logl);
    want.replace(at, line.size(), "REML " + std::string(1, 'l') + line.substr(1) + criterion);
    EXPECT_EQ(reml.out, want);
}

// --profile with --se: the stored covariance files of a test profile's
// whole run (written after its report, so they are current) give the se
// column, observed by default and robust when asked.
TEST(DescribedRunSe, TheCovarianceFilesOfTheRunGiveTheStandardErrors) {
    for (const char* name : {"test_now2", "test_ri"}) {
        ScratchDir dir;
        copy_run(name, dir.path());
        const fs::path from = fs::path(MLFS_SOURCE_DIR) / "tests" / "program" / "fixtures" / name /
                              "expected";
        for (const char* ext : {".vcov_observed", ".vcov_robust"})
            fs::copy_file(from / (name + std::string(ext)), dir.path() / (name + std::string(ext)));
        for (const char* se : {"", "robust"}) {
            std::vector<std::string> args = {"--profile", description(name).string(), "--csv",
                                             "t.csv"};
            if (*se != '\0') args.insert(args.end(), {"--se", se});
            SummaryRun r = run_summary(dir.path(), args);
            ASSERT_EQ(r.exit_status, 0) << r.err;
            const std::string file = std::string(name) + (*se ? ".vcov_robust" : ".vcov_observed");
            EXPECT_NE(r.out.find(std::string("Standard errors: ") +
                                 (*se ? "robust sandwich (" : "observed information (") + file +
                                 ")\n"),
                      std::string::npos)
                << name << " " << se;
            std::vector<double> V = read_covariance(dir.path() / file);
            auto csv = parse_csv(read_file(dir.path() / "t.csv"));
            const size_t npar = csv.size() - 1;
            ASSERT_EQ(V.size(), npar * npar) << name;
            for (size_t k = 0; k < npar; ++k)
                EXPECT_DOUBLE_EQ(csv_number(csv[k + 1][3]), std::sqrt(V[k * npar + k]))
                    << name << " " << se << " row " << k;
        }
    }
}

TEST(DescribedRunNames, NameTheElementsByTheirLayout) {
    struct Case {
        const char* profile;
        int position;
        const char* name;
        const char* block;
    };
    const Case cases[] = {
        // mixed: 3 + 2 fixed, then three kind-R coefficients on (1, w1, w2).
        {"test_mixed", 2, "R fixed d3", "R fixed"},
        {"test_mixed", 4, "C fixed d2", "C fixed"},
        {"test_mixed", 5, "R intercept ~ 1", "R coefficient means"},
        {"test_mixed", 13, "R slope z2 ~ w2", "R coefficient means"},
        {"test_mixed", 14, "C intercept ~ 1", "C coefficient means"},
        {"test_mixed", 22, "C slope z2 ~ w2", "C coefficient means"},
        {"test_mixed", 25, "Y2 ~ w2", "Y2 mean"},
        {"test_mixed", 26, "var(R intercept)", "v2"},
        {"test_mixed", 32, "cov(R intercept, Y2)", "v2"},
        {"test_mixed", 53, "var(Y2)", "v2"},
        {"test_mixed", 55, "var(C level-1 error)", "sgCC"},
        // now2: no level-2 covariate, so one constant per coefficient.
        {"test_now2", 3, "R intercept ~ 1", "R coefficient means"},
        {"test_now2", 4, "R slope z1 ~ 1", "R coefficient means"},
        {"test_now2", 7, "C slope z2 ~ 1", "C coefficient means"},
        {"test_now2", 8, "Y2 ~ 1", "Y2 mean"},
        {"test_now2", 9, "var(R intercept)", "v2"},
        {"test_now2", 31, "var(C level-1 error)", "sgCC"},
        // ri: random intercepts only, d2 = 3.
        {"test_ri", 3, "R intercept ~ 1", "R coefficient means"},
        {"test_ri", 5, "R intercept ~ w2", "R coefficient means"},
        {"test_ri", 6, "C intercept ~ 1", "C coefficient means"},
        {"test_ri", 11, "Y2 ~ w2", "Y2 mean"},
        {"test_ri", 13, "cov(R intercept, C intercept)", "v2"},
        {"test_ri", 17, "var(Y2)", "v2"},
        {"test_ri", 18, "var(R level-1 error)", "sgRR"},
        // design: each coefficient on the terms of its design key, in their order.
        {"test_design", 3, "R intercept ~ 1", "R coefficient means"},
        {"test_design", 5, "R intercept ~ w3", "R coefficient means"},
        {"test_design", 6, "R slope z1 ~ 1", "R coefficient means"},
        {"test_design", 7, "R slope z2 ~ w2", "R coefficient means"},
        {"test_design", 11, "C intercept ~ w3", "C coefficient means"},
        {"test_design", 12, "C slope z1 ~ 1", "C coefficient means"},
        {"test_design", 14, "Y2 ~ w2", "Y2 mean"},
        {"test_design", 15, "var(R intercept)", "v2"},
    };
    for (const char* profile : {"test_mixed", "test_now2", "test_ri", "test_design"}) {
        ScratchDir dir;
        copy_run(profile, dir.path());
        ASSERT_EQ(run_summary(dir.path(), {"--profile", description(profile).string(), "--csv",
                                           "t.csv"})
                      .exit_status,
                  0);
        auto csv = parse_csv(read_file(dir.path() / "t.csv"));
        for (const Case& c : cases) {
            if (std::string(c.profile) != profile) continue;
            ASSERT_LT(static_cast<size_t>(c.position) + 1, csv.size());
            EXPECT_EQ(csv[c.position + 1][0], c.name) << profile << " position " << c.position;
            EXPECT_EQ(csv[c.position + 1][1], c.block) << profile << " position " << c.position;
        }
    }
}

// The description of a shipped profile gives the very summary of the
// profile built into the program.
TEST(DescribedRun, ShippedDescriptionsSummariseAsTheBuiltInProfiles) {
    for (const StoredRun* run : {&stored_sim, &stored_w}) {
        ScratchDir dir;
        copy_files(*run, output_files(*run), dir.path());
        const std::string file = std::string(run->stem) == "sim" ? "sim" : "L1Cw8Rw1R2A";
        SummaryRun r = run_summary(
            dir.path(),
            {"--profile", (fs::path(MLFS_SOURCE_DIR) / "profiles" / (file + ".profile")).string()});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, read_file(fixture_dir(*run) / "expected_summary.txt")) << run->folder;
    }
}

}  // namespace
