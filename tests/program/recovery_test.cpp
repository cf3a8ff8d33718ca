// Parameters recovered from data simulated with known values: a large data
// set drawn with known values is fitted from the neutral start, and every
// estimate must lie within four standard errors of its true value, the
// standard errors being the square roots of the diagonal of the reported
// S2I. The console blocks must show a log-likelihood that rises in every pass.
#include <gtest/gtest.h>

#include <cmath>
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

// Large enough that the standard errors are small, small enough to run in a
// few seconds: the kind-C block of L1Cw8Rw1R2A converges faster with more
// records per unit (the test profiles of tests/profiles take the same shape).
DataShape recovery_shape() {
    DataShape s{};
    if (ModelProfile::name == std::string("sim")) {
        s.units = 2000;
        s.min_records = 6;
        s.max_records = 10;
    } else {
        s.units = 1000;
        s.min_records = 10;
        s.max_records = 16;
    }
    s.p_missing_l2 = 0.1;
    s.p_missing_l1 = 0.1;
    s.no_records_every = 17;
    s.only_C_every = 13;
    s.seed = 20250101;
    return s;
}

// Name of position k of Sj, for messages.
std::string parameter_name(int k) {
    if (k < nalpha) return "alpha[" + std::to_string(k) + "]";
    if (k == npar - 2) return "sgRR";
    if (k == npar - 1) return "sgCC";
    int n = k - nalpha;
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j)
            if (n-- == 0) return "v2(" + std::to_string(i) + "," + std::to_string(j) + ")";
    return "?";
}

// Runs the program on the data in dir and checks the estimates against truth
// and the log-likelihood of the passes.
void expect_recovered(const fs::path& dir, const ModelValues& truth) {
    ProgramRun run = run_estimator_in(dir);
    ASSERT_EQ(run.exit_status, 0) << run.output.substr(run.output.rfind("\nIter. #"));

    // True values and estimates in the layout of Sj.
    std::vector<double> want(truth.alpha, truth.alpha + nalpha);
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) want.push_back(truth.v2[i * d2 + j]);
    want.push_back(truth.sgRR);
    want.push_back(truth.sgCC);

    std::vector<double> alpha = read_numbers(dir / ModelProfile::file_alp);
    std::vector<double> v2 = read_numbers(dir / ModelProfile::file_v2);
    std::vector<double> sgRR = read_numbers(dir / ModelProfile::file_sgRR);
    std::vector<double> sgCC = read_numbers(dir / ModelProfile::file_sgCC);
    std::vector<double> S2I = read_numbers(dir / ModelProfile::file_S2I);
    ASSERT_EQ(int(alpha.size()), nalpha);
    ASSERT_EQ(int(v2.size()), d2 * d2);
    ASSERT_EQ(sgRR.size(), 1u);
    ASSERT_EQ(sgCC.size(), 1u);
    ASSERT_EQ(int(S2I.size()), npar * npar);
    std::vector<double> got = alpha;
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) {
            EXPECT_EQ(v2[i * d2 + j], v2[j * d2 + i]) << "v2 is not symmetric";
            got.push_back(v2[i * d2 + j]);
        }
    got.push_back(sgRR[0]);
    got.push_back(sgCC[0]);

    double sum_z2 = 0.0;
    for (int k = 0; k < npar; ++k) {
        double var = S2I[k * npar + k];
        ASSERT_GT(var, 0.0) << parameter_name(k);
        double se = std::sqrt(var);
        EXPECT_LE(std::fabs(got[k] - want[k]), 4.0 * se)
            << parameter_name(k) << ": estimate " << got[k] << ", true " << want[k]
            << ", standard error " << se;
        sum_z2 += (got[k] - want[k]) * (got[k] - want[k]) / var;
    }
    // Standard errors of the right size: the mean squared standardised error
    // is near 1 (0.8 to 1.9 for the data sets here), so an
    // S2I that is too large cannot hide estimates that are off.
    EXPECT_GT(sum_z2 / npar, 0.25);
    EXPECT_LT(sum_z2 / npar, 2.5);

    // Pass k's block shows newlogl of pass k - 1 and logl of pass k - 2.
    std::vector<PassBlock> blocks = pass_blocks(run.output);
    int passes = std::stoi(read_file(dir / ModelProfile::file_itr));
    ASSERT_EQ(int(blocks.size()), passes);
    ASSERT_GE(passes, 3);
    for (int k = 2; k < passes; ++k) {
        EXPECT_GT(std::stod(blocks[k].diff), 0.0) << "pass " << k;
        EXPECT_GT(std::stod(blocks[k].newlogl), std::stod(blocks[k].logl)) << "pass " << k;
        // logl of a block is the previous block's newlogl, printed with more decimals.
        char shown[64];
        std::snprintf(shown, sizeof shown, "%f", std::stod(blocks[k].logl));
        if (k > 2) {
            EXPECT_EQ(shown, blocks[k - 1].newlogl) << "pass " << k;
        }
    }
    // The last pass rose by at most 1e-6 (that ended the loop) and did not fall.
    std::string summary = run.output.substr(run.output.rfind("\nIter. #"));
    size_t at = summary.find("newlogl-logl: ");
    ASSERT_NE(at, std::string::npos);
    double last = std::stod(summary.substr(at + 14));
    EXPECT_LE(last, 1e-6);
    EXPECT_GE(last, -1e-6);
}

TEST(Recovery, EstimatesLieWithinFourStandardErrorsOfTheTrueValues) {
    const ModelValues truth = true_values();
    ScratchDir dir;
    write_inputs(dir.path(), simulate(recovery_shape(), truth), init_text(neutral_values()));
    expect_recovered(dir.path(), truth);
}

// The same with a data set from the project's simulator, an independent
// draw of the model (normal covariates, Poisson record counts, shuffled
// records); its true values come with the data.
TEST(Recovery, RecoversTheValuesBehindMlfsSimulateData) {
    ScratchDir dir;
    const bool sim = ModelProfile::name == std::string("sim");
    ProgramRun made = run_program(MLFS_SIMULATE,
                                  {"--out", dir.path().string(), "--units", sim ? "2000" : "1000",
                                   "--records-R", sim ? "8" : "13", "--records-C", sim ? "8" : "13",
                                   "--seed", "5"},
                                  dir.path());
    ASSERT_EQ(made.exit_status, 0) << made.output;
    std::vector<double> t = read_numbers(dir.path() / "true_values.txt");
    ASSERT_EQ(int(t.size()), d2 * d2 + nalpha + 2);
    ModelValues truth{};
    for (int i = 0; i < d2 * d2; ++i) truth.v2[i] = t[i];
    for (int k = 0; k < nalpha; ++k) truth.alpha[k] = t[d2 * d2 + k];
    truth.sgRR = t[d2 * d2 + nalpha];
    truth.sgCC = t[d2 * d2 + nalpha + 1];
    expect_recovered(dir.path(), truth);
}

}  // namespace
