// Whole runs of the accelerated loop (MLFS_ACCEL=squarem) and of its Newton
// finish (MLFS_ACCEL=newton) against the default loop on the same data: at
// an interior maximum all reach the same fit (the accelerated ones'
// log-likelihood no lower, every estimate within 0.05 standard errors); on
// a crawling set (a random slope whose true variance is 0) the accelerated
// loop needs at most a fifth of the passes and ends higher, the Newton
// finish a tenth and higher still; where two coefficients move together
// exactly, the Newton finish ends with v2 singular at the maximum. A log-likelihood here is that of a run's reported
// estimates, recomputed by the first pass of a default run started from them
// (its second block prints it, less 1, with ten decimals).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "profile/model_profile.h"
#include "run_helpers.h"
#include "support/simulated_data.h"
#include "support/files.h"
#include "support/run_program.h"
#include "matrix/sym_eigen.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

// Two threads: quicker than many for these small sets, and the same numbers.
const std::vector<std::string> kAccel = {"MLFS_ACCEL=squarem", "MLFS_THREADS=2"};
const std::vector<std::string> kDefault = {"MLFS_ACCEL", "MLFS_THREADS=2"};
const std::vector<std::string> kNewton = {"MLFS_ACCEL=newton", "MLFS_THREADS=2"};

// The estimates of a finished run in the order of S2I, its S2I and passes.
struct Fit {
    ProgramRun run;
    std::vector<double> theta, S2I;
    int passes = 0;
    double loglik = 0.0;  // at the reported estimates
};

// The log-likelihood at the estimates of the run in dir.
double loglik_at_estimates(const fs::path& dir) {
    ScratchDir eval;
    copy_inputs(dir, eval.path());
    std::string init;
    for (const char* f : {ModelProfile::file_v2, ModelProfile::file_alp, ModelProfile::file_sgRR,
                          ModelProfile::file_sgCC})
        init += read_file(dir / f);
    write_file(eval.path() / ModelProfile::file_init, init);
    ProgramRun run = run_estimator_in(eval.path(), kDefault);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    std::vector<PassBlock> blocks = pass_blocks(run.output);
    if (blocks.size() < 2) {
        ADD_FAILURE() << "no second pass block";
        return NAN;
    }
    return std::stod(blocks[1].logl) + 1.0;
}

Fit fit(const fs::path& data, const std::vector<std::string>& env) {
    ScratchDir dir;
    copy_inputs(data, dir.path());
    Fit f;
    f.run = run_estimator_in(dir.path(), env);
    EXPECT_EQ(f.run.exit_status, 0) << f.run.output.substr(0, 2000);
    if (f.run.exit_status != 0) return f;
    f.theta = read_numbers(dir.path() / ModelProfile::file_alp);
    std::vector<double> v2 = read_numbers(dir.path() / ModelProfile::file_v2);
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) f.theta.push_back(v2[static_cast<size_t>(i * d2 + j)]);
    f.theta.push_back(read_numbers(dir.path() / ModelProfile::file_sgRR).at(0));
    f.theta.push_back(read_numbers(dir.path() / ModelProfile::file_sgCC).at(0));
    f.S2I = read_numbers(dir.path() / ModelProfile::file_S2I);
    f.passes = std::stoi(read_file(dir.path() / ModelProfile::file_itr));
    f.loglik = loglik_at_estimates(dir.path());
    return f;
}

// What every accelerated run shows: a block per pass, counted in the .itr
// file and the report, a line per cycle, and the closing line.
void expect_accelerated_log(const Fit& f) {
    const std::string& out = f.run.output;
    EXPECT_EQ(int(pass_blocks(out).size()), f.passes);
    EXPECT_NE(out.find("\nIter. #" + std::to_string(f.passes) + ": NR="), std::string::npos);
    static const std::regex cycle("\nSQUAREM cycle (\\d+): alpha (-[0-9]+\\.[0-9]{6}), "
                                  "(step taken|fell back: [^\n]+)\n");
    int cycles = 0, fallbacks = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), cycle), end; it != end; ++it) {
        EXPECT_EQ(std::stoi((*it)[1]), ++cycles);
        EXPECT_LE(std::stod((*it)[2]), -1.0);
        if ((*it)[3].str() != "step taken") ++fallbacks;
    }
    // One, two or three passes a cycle, and the pass that closes the loop.
    EXPECT_GE(f.passes, 2 * cycles + 1);
    EXPECT_LE(f.passes, 3 * cycles + 1);
    const std::string last = "\nMLFS_ACCEL=squarem: " + std::to_string(f.passes) + " passes, " +
                             std::to_string(cycles) + " cycles, " + std::to_string(fallbacks) +
                             " fallbacks\n";
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

// Both loops on the data in dir reach the same interior maximum.
void expect_same_fit(const fs::path& data) {
    Fit plain = fit(data, kDefault);
    Fit accel = fit(data, kAccel);
    ASSERT_EQ(plain.run.exit_status, 0);
    ASSERT_EQ(accel.run.exit_status, 0);
    expect_accelerated_log(accel);
    EXPECT_EQ(plain.run.output.find("SQUAREM"), std::string::npos);
    EXPECT_GE(accel.loglik, plain.loglik - 1e-9);
    ASSERT_EQ(int(accel.theta.size()), npar);
    ASSERT_EQ(int(plain.S2I.size()), npar * npar);
    for (int k = 0; k < npar; ++k) {
        const double se = std::sqrt(plain.S2I[static_cast<size_t>(k * npar + k)]);
        EXPECT_LE(std::fabs(accel.theta[k] - plain.theta[k]), 0.05 * se)
            << "parameter " << k << ": " << accel.theta[k] << " against " << plain.theta[k];
    }
}

TEST(AcceleratedLoop, ReachesTheDefaultFitOnTheFixture) { expect_same_fit(fixture_dir()); }

TEST(AcceleratedLoop, ReachesTheDefaultFitOnASimulatedSet) {
    ScratchDir dir;
    // The kind-C block of L1Cw8Rw1R2A needs more records per unit to
    // converge in a few hundred passes.
    const bool sim = ModelProfile::name == std::string("sim");
    DataShape s{};
    s.units = 300;
    s.min_records = sim ? 4 : 10;
    s.max_records = sim ? 12 : 16;
    s.p_missing_l2 = 0.15;
    s.p_missing_l1 = 0.15;
    s.no_records_every = 23;
    s.only_C_every = 19;
    s.seed = 77;
    write_inputs(dir.path(), simulate(s, true_values()), init_text(neutral_values()));
    expect_same_fit(dir.path());
}

// Writes the simulator's values, changed by `change`, to dir/name, and
// simulates `units` units from them into dir.
template <class Change>
void simulate_changed(const fs::path& dir, const char* name, int units, int seed, Change change) {
    ProgramRun made = run_program(MLFS_SIMULATE, {"--out", dir.string(), "--units", "10"}, dir);
    ASSERT_EQ(made.exit_status, 0) << made.output;
    std::vector<double> t = read_numbers(dir / "true_values.txt");
    ASSERT_EQ(int(t.size()), d2 * d2 + nalpha + 2);
    change(t);
    std::string text;
    char buf[64];
    for (double x : t) {
        std::snprintf(buf, sizeof buf, "%.17g\n", x);
        text += buf;
    }
    write_file(dir / name, text);
    made = run_program(MLFS_SIMULATE,
                       {"--out", dir.string(), "--units", std::to_string(units), "--seed",
                        std::to_string(seed), "--true-values", (dir / name).string()},
                       dir);
    ASSERT_EQ(made.exit_status, 0) << made.output;
}

// The simulator's values with the variance of the kind-R slope (row 1 of v2)
// 1e-12 and its covariances 0: as good as no random slope at all.
void make_crawling_set(const fs::path& dir) {
    simulate_changed(dir, "slope_free.txt", 300, 3, [](std::vector<double>& t) {
        for (int j = 0; j < d2; ++j) t[static_cast<size_t>(d2 + j)] = t[static_cast<size_t>(j * d2 + 1)] = 0.0;
        t[static_cast<size_t>(d2 + 1)] = 1e-12;
    });
}

TEST(AcceleratedLoop, NeedsAFifthOfThePassesOnACrawlingSet) {
    ScratchDir dir;
    make_crawling_set(dir.path());
    Fit plain = fit(dir.path(), kDefault);
    Fit accel = fit(dir.path(), kAccel);
    ASSERT_EQ(plain.run.exit_status, 0);
    ASSERT_EQ(accel.run.exit_status, 0);
    expect_accelerated_log(accel);
    EXPECT_GT(plain.passes, 2000) << "the set does not crawl";
    EXPECT_LE(5 * accel.passes, plain.passes) << accel.passes << " against " << plain.passes;
    EXPECT_GT(accel.loglik, plain.loglik);
}

// From a start whose v2 is all but singular (every correlation 1 - 1e-5 in
// sim, 1 - 5e-4 in L1Cw8Rw1R2A, found by trying such starts on the fixture)
// some trial pass meets a matrix that is not positive definite: the cycle
// falls back, the pass prints nothing but its block, and the run goes on to
// its end. (From there the fit ends on the boundary, below the default
// loop's maximum; only the fallback is tested here.)
TEST(AcceleratedLoop, ATrialPassThatFailsFallsBack) {
    const bool sim = ModelProfile::name == std::string("sim");
    if (!sim && ModelProfile::name != std::string("L1Cw8Rw1R2A"))
        GTEST_SKIP() << "the far start that makes a trial pass fail is found for the shipped "
                        "profiles only";
    const double scale = sim ? 0.1 : 0.03, correlation = sim ? 0.99999 : 0.9995;
    ModelValues start = neutral_values();
    for (int i = 0; i < d2; ++i)
        for (int j = 0; j < d2; ++j) start.v2[i * d2 + j] = i == j ? scale : scale * correlation;
    start.sgRR = start.sgCC = 3.0;
    ScratchDir data;
    copy_inputs(fixture_dir(), data.path());
    write_file(data.path() / ModelProfile::file_init, init_text(start));
    Fit f = fit(data.path(), kAccel);
    ASSERT_EQ(f.run.exit_status, 0);
    expect_accelerated_log(f);
    const std::string& out = f.run.output;
    const std::string failed = ", fell back: the pass at the step failed\n";
    const size_t at = out.find(failed);
    ASSERT_NE(at, std::string::npos) << "no trial pass failed: find another start";
    // The trial pass's block ends where the cycle's line begins.
    const size_t cycle_line = out.rfind("\nSQUAREM cycle ", at);
    const size_t trial = out.rfind("\nIter. # ", cycle_line);
    const size_t first_end = out.find("\nIter. # ", 1);
    auto lines = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n'); };
    EXPECT_EQ(lines(out.substr(trial, cycle_line - trial)), lines(out.substr(0, first_end)))
        << out.substr(trial, cycle_line - trial);
    // The next pass, at p2, shows the log-likelihoods the trial pass showed.
    std::vector<PassBlock> before = pass_blocks(out.substr(0, cycle_line));
    std::vector<PassBlock> after = pass_blocks(out.substr(cycle_line));
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0].counter, before.back().counter + 1);
    EXPECT_EQ(after[0].newlogl, before.back().newlogl);
    EXPECT_EQ(after[0].logl, before.back().logl);
    EXPECT_EQ(after[0].Dpar, before.back().Dpar);
}

// Every output file and the console are the same for any number of threads,
// in either accelerated loop.
TEST(AcceleratedLoop, SameBytesForAnyNumberOfThreads) {
    for (const char* mode : {"MLFS_ACCEL=squarem", "MLFS_ACCEL=newton"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> first;
        for (const char* threads : {"MLFS_THREADS=1", "MLFS_THREADS=7"}) {
            ScratchDir dir;
            copy_inputs(fixture_dir(), dir.path());
            ProgramRun run = run_estimator_in(dir.path(), {mode, threads});
            ASSERT_EQ(run.exit_status, 0) << run.output;
            std::vector<std::string> got = {run.output};
            for (const auto& group : {output_files(), result_files()})
                for (const std::string& f : group) got.push_back(read_file(dir.path() / f));
            if (first.empty()) first = got;
            else
                for (size_t i = 0; i < got.size(); ++i)
                    EXPECT_EQ(first_difference(first[i], got[i]), "") << "file " << i;
        }
    }
}

// The Newton finish's closing line: its passes and iterations add up to the
// .itr file's count, one line per iteration, converged with a projected
// gradient within the tolerance. Returns the number of Newton iterations.
int expect_newton_log(const ProgramRun& run, int counted, double loglik) {
    const std::string& out = run.output;
    static const std::regex last("\nMLFS_ACCEL=newton: (\\d+) passes, (\\d+) Newton iterations, \\d+ cycles, "
                                 "\\d+ fallbacks; converged, projected gradient ([^\n]+)\n");
    std::smatch m;
    if (!std::regex_search(out, m, last)) {
        ADD_FAILURE() << "no closing line of a converged Newton finish";
        return 0;
    }
    const int passes = std::stoi(m[1]), iterations = std::stoi(m[2]);
    EXPECT_EQ(passes + iterations, counted);
    EXPECT_EQ(int(pass_blocks(out).size()), counted);
    static const std::regex line("\nNewton iteration (\\d+) \\((covariance|Cholesky) scale\\): ");
    int lines = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        EXPECT_EQ(std::stoi((*it)[1]), ++lines);
    EXPECT_EQ(lines, iterations);
    EXPECT_LE(std::stod(m[3]), 1e-7 * std::fmax(1.0, std::fabs(loglik)));
    return iterations;
}

// The log-likelihood of a run's report (to its six decimals).
double reported_loglik(const fs::path& dir) {
    const std::string report = read_file(dir / ModelProfile::file_out);
    const size_t at = report.rfind("\nnewlogl: ");
    return at == std::string::npos ? NAN : std::stod(report.substr(at + 10));
}

TEST(NewtonFinish, ReachesTheDefaultFitOnTheFixture) {
    Fit plain = fit(fixture_dir(), kDefault);
    Fit newton = fit(fixture_dir(), kNewton);
    ASSERT_EQ(newton.run.exit_status, 0);
    expect_newton_log(newton.run, newton.passes, newton.loglik);
    EXPECT_GE(newton.loglik, plain.loglik - 1e-9);
    for (int k = 0; k < npar; ++k) {
        const double se = std::sqrt(plain.S2I[static_cast<size_t>(k * npar + k)]);
        EXPECT_LE(std::fabs(newton.theta[k] - plain.theta[k]), 0.05 * se) << "parameter " << k;
    }
}

TEST(NewtonFinish, NeedsATenthOfThePassesAndEndsHigherOnACrawlingSet) {
    ScratchDir dir;
    make_crawling_set(dir.path());
    Fit plain = fit(dir.path(), kDefault);
    Fit accel = fit(dir.path(), kAccel);
    ScratchDir newton;
    copy_inputs(dir.path(), newton.path());
    ProgramRun run = run_estimator_in(newton.path(), kNewton);
    ASSERT_EQ(run.exit_status, 0);
    // Its maximum may be singular, where no pass starts: its own report's
    // log-likelihood.
    const double L = reported_loglik(newton.path());
    const int passes = std::stoi(read_file(newton.path() / ModelProfile::file_itr));
    expect_newton_log(run, passes, L);
    EXPECT_LE(10 * passes, plain.passes) << passes << " against " << plain.passes;
    EXPECT_GT(L, accel.loglik);
}

// Units whose dense covariances would make every Newton step slow (here 160
// units of 1200 records of each kind) leave the fit to the cycles, which run
// to their end: the accelerated loop's fit, and a line that says why.
TEST(NewtonFinish, UnitsTooLargeForItLeaveTheFitToTheCycles) {
    ScratchDir dir;
    DataShape s{};
    s.units = 160;  // more than npar, so that S2 has full rank
    s.min_records = 1200;
    s.max_records = 1200;
    s.p_missing_l2 = 0.0;
    s.p_missing_l1 = 0.1;
    s.seed = 5;
    write_inputs(dir.path(), simulate(s, true_values()), init_text(neutral_values()));
    ScratchDir a, n;
    copy_inputs(dir.path(), a.path());
    copy_inputs(dir.path(), n.path());
    ProgramRun accel = run_estimator_in(a.path(), kAccel);
    ProgramRun newton = run_estimator_in(n.path(), kNewton);
    ASSERT_EQ(accel.exit_status, 0) << accel.output.substr(accel.output.size() > 600 ? accel.output.size() - 600 : 0);
    ASSERT_EQ(newton.exit_status, 0);
    EXPECT_NE(newton.output.find("\nNewton finish skipped: the units' dense covariances are too large"), std::string::npos);
    EXPECT_NE(newton.output.find(" Newton iterations, "), std::string::npos);
    EXPECT_NE(newton.output.find("; finish skipped (level-2 unit "), std::string::npos);
    for (const char* f : {ModelProfile::file_alp, ModelProfile::file_v2, ModelProfile::file_S2I, ModelProfile::file_itr})
        EXPECT_EQ(read_file(a.path() / f), read_file(n.path() / f)) << f;
}

// The rank of the v2 that a run wrote, from a dense symmetric eigen-solver
// (cyclic Jacobi, matrix/sym_eigen.h): its eigenvalues above 1e-7 of the
// largest. The ten decimals of the file put the zero eigenvalues of a
// singular v2 at rounding level (below 1e-9 of the largest here); every
// other one must stand far from that cut (above 1e-5 of the largest), or
// the count would say nothing.
int eigen_rank(const fs::path& dir) {
    const std::vector<double> v2 = read_numbers(dir / ModelProfile::file_v2);
    const std::vector<double> values = sym_eigen(v2, d2).values;
    const double largest = values.back();
    int rank = 0;
    for (double v : values) {
        EXPECT_TRUE(v < 1e-9 * largest || v > 1e-5 * largest) << "an eigenvalue " << v / largest
                                                               << " of the largest between the cuts";
        if (v > 1e-7 * largest) ++rank;
    }
    return rank;
}

// A Newton run with MLFS_SE=observed on the data in `data`: the rank that
// its console and report give (d2 when they give none) is the v2 file's, by
// the eigenvalues; where it is below d2 no covariance file is written and
// the run says why, else both are. A v2 that the finish took to a lower
// rank has a log-likelihood no lower than the point before (the last Newton
// iteration's block). Returns the rank.
int expect_true_rank(const fs::path& data, ProgramRun& run, fs::path& dir) {
    copy_inputs(data, dir);
    std::vector<std::string> env = kNewton;
    env.push_back("MLFS_SE=observed");
    run = run_estimator_in(dir, env);
    EXPECT_EQ(run.exit_status, 0) << run.output.substr(0, 2000);
    if (run.exit_status != 0) return -1;
    const std::string& out = run.output;
    const int counted = std::stoi(read_file(dir / ModelProfile::file_itr));
    const double L = reported_loglik(dir);
    expect_newton_log(run, counted, L);
    static const std::regex line("\nv2 has rank (\\d+) of (\\d+) at the maximum\n");
    std::smatch m;
    const int rank = std::regex_search(out, m, line) ? std::stoi(m[1]) : d2;
    EXPECT_EQ(rank, eigen_rank(dir));
    const std::string report = read_file(dir / ModelProfile::file_out);
    const std::string rank_line = "\nv2 has rank " + std::to_string(rank) + " of " + std::to_string(d2) +
                                  " at the maximum\n";
    EXPECT_EQ(report.find(rank_line) != std::string::npos, rank < d2);
    const fs::path observed = dir / (std::string(ModelProfile::name) + ".vcov_observed");
    const fs::path robust = dir / (std::string(ModelProfile::name) + ".vcov_robust");
    if (rank < d2) {
        EXPECT_NE(out.find(" not written: v2 has rank " + std::to_string(rank) + " of " + std::to_string(d2) +
                           " at the final estimates (a maximum on the boundary, where the observed "
                           "information gives no standard errors).\n"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(observed));
        EXPECT_FALSE(fs::exists(robust));
    } else {
        EXPECT_TRUE(fs::exists(observed) && fs::exists(robust)) << out.substr(out.size() - 600);
    }
    if (out.find("\nv2 taken to rank ") != std::string::npos) {
        const std::vector<PassBlock> blocks = pass_blocks(out);
        EXPECT_GE(L, std::stod(blocks.back().newlogl));
    }
    return rank;
}

// b1 = 0.7 b0 exactly in the simulator's values: the maximum of about half
// of such sets has v2 singular, and the Newton finish ends there with a zero
// pivot; the report and the console say so, the observed information is
// not formed, S2I is. Each set's log-likelihood is no lower than the
// accelerated loop's.
TEST(NewtonFinish, ReachesASingularMaximumAtItsRank) {
    int singular = 0;
    for (int seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        ScratchDir dir;
        simulate_changed(dir.path(), "together.txt", 300, seed, [](std::vector<double>& t) {
            const double c = 0.7;
            for (int j = 0; j < d2; ++j) t[static_cast<size_t>(d2 + j)] = t[static_cast<size_t>(j * d2 + 1)] = c * t[static_cast<size_t>(j)];
            t[static_cast<size_t>(d2 + 1)] = c * c * t[0];
        });
        ScratchDir run_dir, accel_dir;
        copy_inputs(dir.path(), accel_dir.path());
        ProgramRun run;
        fs::path at = run_dir.path();
        const int rank = expect_true_rank(dir.path(), run, at);
        ASSERT_EQ(run.exit_status, 0);
        ProgramRun accel = run_estimator_in(accel_dir.path(), kAccel);
        ASSERT_EQ(accel.exit_status, 0);
        EXPECT_GE(reported_loglik(run_dir.path()), reported_loglik(accel_dir.path()) - 1e-6);
        if (rank == d2) continue;
        ++singular;
        EXPECT_EQ(rank, d2 - 1);
        const std::vector<double> S2I = read_numbers(run_dir.path() / ModelProfile::file_S2I);
        for (int k = 0; k < npar; ++k) EXPECT_GT(S2I[static_cast<size_t>(k * npar + k)], 0.0);
    }
    EXPECT_GE(singular, 1) << "no set had a singular maximum: try other seeds";
}

// Regression: where two pairs of coefficients move together (b1 = 0.7 b0
// and, of kind C, b_qR+1 = 0.5 b_qR), the maximum of most sets has rank
// d2 - 2. The finish counted the zeros on its factor's diagonal: in w's
// set 3 it reached one and left the other direction with an eigenvalue
// 9e-11 of the largest, reporting rank 6 of 7 where the maximum's is 5 (the
// eigenvalues of the v2 file say so); in sim's set 4 it
// counted two zeros, but a zero pivot with a nonzero column below it left
// v2 (L L') an eigenvalue 1.2e-9 of its largest, off the singular point.
// The finish now takes v2 to its rank by the tolerance: the rank of the
// eigenvalues, and no covariance files. The sets are tuned for the shipped
// profiles (in test_now2 the finish of one of them stops at its iteration
// limit, short of the boundary). Since the finish stops on the Newton
// decrement its steps come closer to the boundary: of sim's seeds 1 to 40
// only 25 and 40 leave a pivot for the tolerance (w's: 3).
TEST(NewtonFinish, RankOfTwoCollinearPairsIsTheTrueOne) {
    if (ModelProfile::name != std::string("sim") && ModelProfile::name != std::string("L1Cw8Rw1R2A"))
        GTEST_SKIP() << "the sets are tuned for the shipped profiles";
    int taken = 0;
    for (int seed : {1, 2, 3, 4, 5, 6, 7, 8, 25}) {
        SCOPED_TRACE(seed);
        ScratchDir dir, run_dir;
        simulate_changed(dir.path(), "pairs.txt", 300, seed, [](std::vector<double>& t) {
            // Row and column k of v2 = c times those of j.
            auto collinear = [&](int k, int j, double c) {
                for (int m = 0; m < d2; ++m)
                    if (m != k)
                        t[static_cast<size_t>(k * d2 + m)] = t[static_cast<size_t>(m * d2 + k)] =
                            c * t[static_cast<size_t>(j * d2 + m)];
                t[static_cast<size_t>(k * d2 + k)] = c * c * t[static_cast<size_t>(j * d2 + j)];
            };
            collinear(1, 0, 0.7);
            collinear(qR + 1, qR, 0.5);
        });
        ProgramRun run;
        fs::path at = run_dir.path();
        expect_true_rank(dir.path(), run, at);
        if (run.output.find("\nv2 taken to rank ") != std::string::npos) ++taken;
    }
    EXPECT_GE(taken, 1) << "no set's finish left a pivot within the tolerance: try other seeds";
}

// A random slope whose variance is 0 (the crawling set): the rank reported
// is the eigenvalues', with the covariance files as it says.
TEST(NewtonFinish, RankOfAZeroVarianceSlopeIsTheTrueOne) {
    ScratchDir data, run_dir;
    make_crawling_set(data.path());
    ProgramRun run;
    fs::path at = run_dir.path();
    expect_true_rank(data.path(), run, at);
}

TEST(AcceleratedLoop, OtherValuesStopBeforeReading) {
    for (const char* value : {"fast", "", "SQUAREM", "squarem ", "1", "Newton"}) {
        SCOPED_TRACE(value);
        ScratchDir dir;
        copy_inputs(fixture_dir(), dir.path());
        ProgramRun run = run_estimator_in(dir.path(), {std::string("MLFS_ACCEL=") + value});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, std::string("\nMLFS_ACCEL=\"") + value +
                                  "\" is not a loop: give none (the default loop), squarem "
                                  "(the accelerated loop) or newton (the accelerated loop with a "
                                  "Newton finish)!\n");
        const std::vector<std::string> inputs = input_files();
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>(inputs.begin(), inputs.end()));
    }
}

// MLFS_REML: mlfs --profile takes 1 (REML, with the Newton finish) and 0
// (ML); any other value, or a loop other than the Newton finish, stops the
// run before anything is read; the programs of one profile refuse the
// variable whatever it holds.
TEST(RemlSwitch, OtherValuesLoopsAndProgramsStopBeforeReading) {
    const bool runtime = estimator_name() == "mlfs";
    struct Case {
        std::vector<std::string> env;
        std::string message;
    };
    const std::string seed = "\nMLFS_REML is set, but " + estimator_name() +
                             " fits by ML only: REML needs mlfs --profile (unset MLFS_REML, or run mlfs "
                             "--profile with the profile's description)!\n";
    auto value = [](const std::string& v) {
        return "\nMLFS_REML=\"" + v + "\" is not a criterion: give 1 (REML) or 0 (ML, the default), or leave it "
               "unset!\n";
    };
    const std::string loop = "\nMLFS_REML=1 needs the Newton finish: leave MLFS_ACCEL unset or set it to newton!\n";
    std::vector<Case> cases;
    if (runtime)
        cases = {{{"MLFS_REML=2"}, value("2")},
                 {{"MLFS_REML="}, value("")},
                 {{"MLFS_REML=yes"}, value("yes")},
                 {{"MLFS_REML= 1"}, value(" 1")},
                 {{"MLFS_REML=1", "MLFS_ACCEL=squarem"}, loop},
                 {{"MLFS_REML=1", "MLFS_ACCEL=none"}, loop}};
    else
        cases = {{{"MLFS_REML=1"}, seed}, {{"MLFS_REML=0"}, seed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env[0]);
        ScratchDir dir;
        copy_inputs(fixture_dir(), dir.path());
        ProgramRun run = run_estimator_in(dir.path(), c.env);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, c.message);
        const std::vector<std::string> inputs = input_files();
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>(inputs.begin(), inputs.end()));
    }
}

// MLFS_REML=0 is the run without it, byte for byte; MLFS_REML=1 ends with
// the REML line in the console and the report.
TEST(RemlSwitch, ZeroIsTheDefaultAndOneSaysRemlCriterion) {
    if (estimator_name() != "mlfs") GTEST_SKIP() << "REML is mlfs --profile's";
    ScratchDir plain, zero, reml;
    for (const ScratchDir* d : {&plain, &zero, &reml}) copy_inputs(fixture_dir(), d->path());
    const ProgramRun a = run_estimator_in(plain.path(), {"MLFS_ACCEL=newton"});
    const ProgramRun b = run_estimator_in(zero.path(), {"MLFS_ACCEL=newton", "MLFS_REML=0"});
    const ProgramRun r = run_estimator_in(reml.path(), {"MLFS_REML=1"});
    ASSERT_EQ(a.exit_status, 0) << a.output;
    EXPECT_EQ(b.exit_status, 0);
    EXPECT_EQ(a.output, b.output);
    for (const std::string& f : files_in(plain.path()))
        EXPECT_EQ(read_file(plain.path() / f), read_file(zero.path() / f)) << f;
    ASSERT_EQ(r.exit_status, 0) << r.output;
    const std::regex line("\nREML criterion at convergence: [0-9.]+ \\(the log-likelihood above is the REML "
                          "log-likelihood, -1/2 of it\\)\n");
    EXPECT_TRUE(std::regex_search(r.output, line));
    const std::string report = read_file(reml.path() / (std::string(ModelProfile::name) + ".out"));
    EXPECT_TRUE(std::regex_search(report, line));
    EXPECT_EQ(a.output.find("REML"), std::string::npos);
}

}  // namespace
