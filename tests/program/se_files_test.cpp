// MLFS_SE through the real program: a value other than "observed" stops the
// run before it creates or reads a file; with "observed" the ten files and
// the console are those of the run without it, byte for byte, and the two
// covariance files are added; on data drawn from the model with many units
// the observed and robust standard errors agree; and a boundary fit keeps
// its ten files and says on one console line why the two are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/estimates_checksum.h"
#include "profile/model_profile.h"
#include "run_helpers.h"
#include "support/simulated_data.h"
#include "support/files.h"
#include "support/rng.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

const std::string file_observed = std::string(ModelProfile::name) + ".vcov_observed";
const std::string file_robust = std::string(ModelProfile::name) + ".vcov_robust";

// Runs the estimator in dir with MLFS_SE set to value (nullptr: unset) and
// MLFS_THREADS to threads (0: unset).
ProgramRun run_with_se(const fs::path& dir, const char* value, int threads = 0) {
    if (value != nullptr)
        ::setenv("MLFS_SE", value, 1);
    else
        ::unsetenv("MLFS_SE");
    std::vector<std::string> env;
    if (threads > 0) env.push_back("MLFS_THREADS=" + std::to_string(threads));
    ProgramRun run = run_estimator_in(dir, env);
    ::unsetenv("MLFS_SE");
    return run;
}

std::set<std::string> names(std::vector<std::vector<std::string>> groups) {
    std::set<std::string> s;
    for (const auto& g : groups) s.insert(g.begin(), g.end());
    return s;
}

// The line of the estimates beside it, then npar rows of npar numbers,
// symmetric, with a positive diagonal.
std::vector<double> read_covariance(const fs::path& path) {
    std::istringstream in(read_file(path));
    std::string line;
    const std::string stem = (path.parent_path() / ModelProfile::name).string();
    std::optional<uint32_t> hash =
        hash_of_files({stem + ".alp", stem + ".sgRR", stem + ".sgCC", stem + ".v2"});
    EXPECT_TRUE(hash.has_value());
    EXPECT_TRUE(std::getline(in, line));
    EXPECT_EQ(line + "\n", estimates_line(hash.value_or(0))) << path;
    int rows = 0;
    std::vector<double> v;
    while (std::getline(in, line)) {
        ++rows;
        std::istringstream ls(line);
        int n = 0;
        double x;
        while (ls >> x) {
            v.push_back(x);
            ++n;
        }
        EXPECT_EQ(n, npar) << path << " row " << rows;
    }
    EXPECT_EQ(rows, npar) << path;
    if (int(v.size()) != npar * npar) return {};
    for (int i = 0; i < npar; ++i) {
        EXPECT_GT(v[i * npar + i], 0.0) << path << " diagonal " << i;
        for (int j = 0; j < i; ++j) EXPECT_EQ(v[i * npar + j], v[j * npar + i]) << path;
    }
    return v;
}

TEST(SeFiles, AnUnknownValueStopsBeforeAnythingIsReadOrWritten) {
    for (const char* value : {"robust", "OBSERVED", "", "observed "}) {
        ScratchDir dir;
        copy_inputs(fixture_dir(), dir.path());
        ProgramRun run = run_with_se(dir.path(), value);
        EXPECT_EQ(run.exit_status, 1) << value;
        EXPECT_EQ(run.output, "\nMLFS_SE=" + std::string(value) +
                                  " is not a choice of standard errors: set MLFS_SE=observed, "
                                  "or leave it unset!\n");
        EXPECT_EQ(files_in(dir.path()), names({input_files()})) << value;
    }
}

// At 1, 2 and 7 threads: the extra pass reads the store and the final
// estimates, which are the same for every thread count.
TEST(SeFiles, ObservedAddsTwoFilesAndChangesNothingElse) {
    for (int threads : {1, 2, 7}) {
        SCOPED_TRACE("MLFS_THREADS=" + std::to_string(threads));
        ScratchDir dir;
        copy_inputs(fixture_dir(), dir.path());
        ProgramRun run = run_with_se(dir.path(), "observed", threads);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const fs::path expected = fixture_dir() / "expected";
        EXPECT_EQ(first_difference(read_file(expected / "console.txt"), run.output), "");
        for (const auto& group : {output_files(), result_files()})
            for (const std::string& f : group)
                EXPECT_EQ(first_difference(read_file(expected / f), read_file(dir.path() / f)), "")
                    << f;
        EXPECT_EQ(files_in(dir.path()), names({input_files(), output_files(), result_files(),
                                               {file_observed, file_robust}}));
        // The stored covariance files, byte for byte: a change in the order of
        // an operation of the extra pass, or in what reaches it from the
        // records, shows up here.
        for (const std::string& f : {file_observed, file_robust}) {
            read_covariance(dir.path() / f);
            EXPECT_EQ(first_difference(read_file(expected / f), read_file(dir.path() / f)), "")
                << f;
        }
    }
}

// Many units drawn from the model: the sandwich estimates the same
// covariance as the inverse of the negative Hessian, so their standard
// errors agree within sampling noise of the fourth moments.
TEST(SeFiles, ObservedAndRobustAgreeOnDataFromTheModel) {
    DataShape s{};
    s.units = 4000;
    s.min_records = 8;
    s.max_records = 14;
    s.p_missing_l2 = 0.1;
    s.p_missing_l1 = 0.1;
    s.no_records_every = 17;
    s.only_C_every = 13;
    s.seed = 777;
    ScratchDir dir;
    write_inputs(dir.path(), simulate(s, true_values()), init_text(true_values()));
    ProgramRun run = run_with_se(dir.path(), "observed");
    ASSERT_EQ(run.exit_status, 0);
    std::vector<double> V = read_covariance(dir.path() / file_observed);
    std::vector<double> R = read_covariance(dir.path() / file_robust);
    ASSERT_EQ(int(V.size()), npar * npar);
    ASSERT_EQ(int(R.size()), npar * npar);
    double worst = 0.0;
    for (int k = 0; k < npar; ++k) {
        double ratio = std::sqrt(R[k * npar + k] / V[k * npar + k]);
        worst = std::fmax(worst, std::fabs(ratio - 1.0));
        EXPECT_NEAR(ratio, 1.0, 0.05) << "parameter " << k;
    }
    std::printf("largest relative difference of the two standard errors: %.4f\n", worst);
}

// Kind-R outcomes whose residuals are, within each unit, orthogonal to the
// intercept and the slope: the data show less variation of the kind-R
// coefficients over the units than none at all, so their variances creep
// towards 0, where the log-likelihood curves upwards in them.
DataFiles boundary_data() {
    DataShape s{};
    s.units = 40;
    s.min_records = 4;
    s.max_records = 7;
    s.p_missing_l2 = 0.1;
    s.p_missing_l1 = 0.0;
    s.no_records_every = 0;
    s.only_C_every = 0;
    s.seed = 31;
    DataFiles d = simulate(s, true_values());
    std::map<std::string, std::vector<std::vector<std::string>>> units;
    std::vector<std::string> order;
    std::istringstream in(d.l1r);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<std::string> tok;
        for (std::string t; ls >> t;) tok.push_back(t);
        if (units[tok[0]].empty()) order.push_back(tok[0]);
        units[tok[0]].push_back(tok);
    }
    Rng rng(4711);
    d.l1r.clear();
    for (const std::string& id : order) {
        auto& recs = units[id];
        const int n = int(recs.size());
        std::vector<double> z(n), e(n);
        double mz = 0, me = 0;
        for (int i = 0; i < n; ++i) {
            z[i] = std::atof(recs[i][2].c_str());
            e[i] = rng.normal();
            mz += z[i] / n;
            me += e[i] / n;
        }
        double szz = 0, sze = 0;
        for (int i = 0; i < n; ++i) {
            szz += (z[i] - mz) * (z[i] - mz);
            sze += (z[i] - mz) * (e[i] - me);
        }
        for (int i = 0; i < n; ++i) {
            double y = 1.0 + 0.3 * z[i] + 0.5 * std::atof(recs[i][2 + nZR].c_str()) +
                       (e[i] - me) - sze / szz * (z[i] - mz);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.6f", y);
            recs[i][1] = buf;
            for (size_t t = 0; t < recs[i].size(); ++t) d.l1r += (t ? " " : "") + recs[i][t];
            d.l1r += "\n";
        }
    }
    return d;
}

TEST(SeFiles, BoundaryFitKeepsItsTenFilesAndSaysWhy) {
    // The creep takes some thousand passes whatever the profile; in the
    // larger one that is half a minute, for the same code path.
    if (ModelProfile::name != std::string("sim")) GTEST_SKIP() << "run in the profile sim";
    DataFiles d = boundary_data();
    ScratchDir plain, observed;
    write_inputs(plain.path(), d, init_text(true_values()));
    write_inputs(observed.path(), d, init_text(true_values()));
    ProgramRun a = run_with_se(plain.path(), nullptr);
    ProgramRun b = run_with_se(observed.path(), "observed");
    ASSERT_EQ(a.exit_status, 0);
    ASSERT_EQ(b.exit_status, 0);
    const std::string why =
        "\nMLFS_SE=observed: " + file_observed + " and " + file_robust +
        " not written: the negative Hessian of the log-likelihood at the final estimates is not "
        "positive definite";
    ASSERT_EQ(b.output.substr(0, a.output.size()), a.output);
    const std::string tail = b.output.substr(a.output.size());
    EXPECT_EQ(tail.substr(0, why.size()), why) << tail;
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 2) << tail;
    for (const auto& group : {output_files(), result_files()})
        for (const std::string& f : group)
            EXPECT_EQ(read_file(plain.path() / f), read_file(observed.path() / f)) << f;
    EXPECT_EQ(files_in(observed.path()), names({input_files(), output_files(), result_files()}));

    // Proper imputations need that matrix: the run succeeds, writes none and
    // says why in a line; fixed ones are drawn as usual.
    ScratchDir proper, fixed;
    write_inputs(proper.path(), d, init_text(true_values()));
    write_inputs(fixed.path(), d, init_text(true_values()));
    ProgramRun c = run_estimator_in(proper.path(), {"MLFS_IMPUTE=2"});
    ProgramRun e = run_estimator_in(fixed.path(), {"MLFS_IMPUTE=2", "MLFS_IMPUTE_METHOD=fixed"});
    ASSERT_EQ(c.exit_status, 0);
    ASSERT_EQ(e.exit_status, 0);
    const std::string stem = ModelProfile::name;
    const std::string no_imputations =
        "\nMLFS_IMPUTE=2: " + stem + ".imp_L2, " + stem + ".imp_L1R, " + stem + ".imp_L1C, " + stem +
        ".imp_theta not written: proper imputations draw the parameters from the observed "
        "information, but the negative Hessian of the log-likelihood at the final estimates is not "
        "positive definite";
    const std::string tail_c = c.output.substr(a.output.size());
    EXPECT_EQ(tail_c.substr(0, no_imputations.size()), no_imputations) << tail_c;
    EXPECT_EQ(std::count(tail_c.begin(), tail_c.end(), '\n'), 2) << tail_c;
    EXPECT_EQ(files_in(proper.path()), names({input_files(), output_files(), result_files()}));
    EXPECT_TRUE(fs::exists(fixed.path() / (stem + ".imp_L2")));
}

}  // namespace
