// Which standard errors the summary uses: with --se the named matrix, without
// it the observed-information matrix when a current file of it is here and
// S2I otherwise; the header says which, and for S2I at fewer than 1,000
// units that its intervals tend to be too wide. A file that does not belong
// to the estimates here (left by another run) is not used. A real run with MLFS_SE=observed is
// summarised with its observed standard errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "summary_run.h"
#include "support/files.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// The stored sim run, with S2I times 4 as its observed and times 9 as its
// robust covariance: the standard errors are then 2 and 3 times those of S2I.
void sim_run_with_vcov(const fs::path& d) {
    copy_files(stored_sim, output_files(stored_sim), d);
    std::vector<double> S2I = read_all_numbers(d / "sim.S2I"), obs(S2I), rob(S2I);
    for (size_t i = 0; i < S2I.size(); ++i) {
        obs[i] = 4.0 * S2I[i];
        rob[i] = 9.0 * S2I[i];
    }
    write_covariance(d / "sim.vcov_observed", "sim", obs, stored_sim.npar);
    write_covariance(d / "sim.vcov_robust", "sim", rob, stored_sim.npar);
}

// The se column of the CSV.
std::vector<double> se_column(const fs::path& d, std::vector<std::string> args) {
    args.insert(args.end(), {"--csv", "t.csv"});
    SummaryRun r = run_summary(d, args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::vector<double> se;
    auto csv = parse_csv(read_file(d / "t.csv"));
    for (size_t k = 1; k < csv.size(); ++k) se.push_back(csv_number(csv[k][3]));
    return se;
}

std::string header_line(const std::string& out) {
    size_t at = out.find("Standard errors: ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(SeChoice, OptionAndDefault) {
    ScratchDir dir;
    sim_run_with_vcov(dir.path());
    std::vector<double> opg = se_column(dir.path(), {"--se", "opg"});
    struct Case {
        std::vector<std::string> args;
        double factor;
        const char* header;
    };
    for (const Case& c : {Case{{}, 2.0, "Standard errors: observed information (sim.vcov_observed)"},
                          Case{{"--se", "observed"}, 2.0,
                               "Standard errors: observed information (sim.vcov_observed)"},
                          Case{{"--se", "robust"}, 3.0,
                               "Standard errors: robust sandwich (sim.vcov_robust)"},
                          Case{{"--se", "opg"}, 1.0, "Standard errors: OPG (sim.S2I)"}}) {
        std::vector<double> se = se_column(dir.path(), c.args);
        ASSERT_EQ(se.size(), opg.size());
        for (size_t k = 0; k < se.size(); ++k)
            EXPECT_NEAR(se[k], c.factor * opg[k], 1e-12 * se[k]) << c.header << " row " << k;
        SummaryRun r = run_summary(dir.path(), c.args);
        EXPECT_EQ(header_line(r.out), c.header);
        // The stored run has 120 units.
        EXPECT_EQ(r.out.find("OPG intervals tend to be too") != std::string::npos, c.factor == 1.0);
    }
}

TEST(SeChoice, WithoutTheFilesTheDefaultIsOpg) {
    ScratchDir dir;
    copy_files(stored_sim, output_files(stored_sim), dir.path());
    SummaryRun r = run_summary(dir.path());
    EXPECT_EQ(header_line(r.out), "Standard errors: OPG (sim.S2I)");
    EXPECT_NE(r.out.find("With fewer than 1,000 level-2 units (here 120), OPG intervals tend to "
                         "be too\n        wide"),
              std::string::npos);
}

// A covariance file is judged by what it holds, not by when it was written:
// one written for other estimates, or without the line of its estimates,
// is not used, however new it is (as after cp -r of a run folder, or on a
// file system with one-second times).
TEST(SeChoice, AFileOfOtherEstimatesIsNotUsed) {
    struct Case {
        const char* name;
        void (*change)(const fs::path& d);
    };
    const Case cases[] = {
        {"estimates_of_another_run",
         [](const fs::path& d) {
             // This run's alpha differs from the one the files were written for.
             std::string alp = read_file(d / "sim.alp");
             alp[alp.find_first_of("0123456789")] ^= 1;
             write_file(d / "sim.alp", alp);
         }},
        {"no_line_of_estimates",
         [](const fs::path& d) {
             for (const char* f : {"sim.vcov_observed", "sim.vcov_robust"}) {
                 std::string text = read_file(d / f);
                 write_file(d / f, text.substr(text.find('\n') + 1));
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        sim_run_with_vcov(dir.path());
        c.change(dir.path());
        const auto later = fs::last_write_time(dir.path() / "sim.out") + std::chrono::seconds(10);
        fs::last_write_time(dir.path() / "sim.vcov_observed", later);
        fs::last_write_time(dir.path() / "sim.vcov_robust", later);
        SummaryRun r = run_summary(dir.path());
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(header_line(r.out), "Standard errors: OPG (sim.S2I)");
        EXPECT_NE(r.out.find("sim.vcov_observed is not used: it does not belong to the estimates "
                             "in\n        sim.alp, sim.sgRR, sim.sgCC and sim.v2 (it comes from "
                             "another run)."),
                  std::string::npos)
            << r.out;
        SummaryRun e = run_summary(dir.path(), {"--se", "robust"});
        EXPECT_EQ(e.exit_status, 1);
        EXPECT_EQ(e.out, "");
        EXPECT_EQ(e.err, "mlfs_summary: sim.vcov_robust does not belong to the estimates in "
                         "sim.alp, sim.sgRR, sim.sgCC and sim.v2 (it comes from another run); "
                         "rerun with MLFS_SE=observed\n");
    }
}

// The estimator with MLFS_SE=observed on the stored inputs, then the summary.
TEST(SeChoice, RunWithObservedSeIsSummarisedWithThem) {
    for (const StoredRun* run : {&stored_sim, &stored_w}) {
        ScratchDir dir;
        copy_files(*run, input_files(*run), dir.path());
        ::setenv("MLFS_SE", "observed", 1);
        ProgramRun p = run_program(run->program, {}, dir.path());
        ::unsetenv("MLFS_SE");
        ASSERT_EQ(p.exit_status, 0);
        std::string stem = run->stem;
        std::vector<double> V = read_covariance(dir.path() / (stem + ".vcov_observed"));
        ASSERT_EQ(V.size(), size_t(run->npar) * run->npar);
        SummaryRun r = run_summary(dir.path());
        EXPECT_EQ(header_line(r.out),
                  "Standard errors: observed information (" + stem + ".vcov_observed)");
        std::vector<double> se = se_column(dir.path(), {});
        ASSERT_EQ(se.size(), size_t(run->npar));
        for (int k = 0; k < run->npar; ++k)
            EXPECT_DOUBLE_EQ(se[k], std::sqrt(V[size_t(k) * run->npar + k])) << stem << " " << k;
    }
}

}  // namespace
