// Cost of one evaluation of the Newton finish (every unit's log-likelihood,
// score and Hessian from its whole covariance, summed on the run's threads)
// against a scoring pass: one run of this build's profile in the current
// folder to the default loop's end, then the evaluation at the final
// estimates, repeated; medians of both. One line of figures goes to
// standard error.
// Usage: cd DATA_DIR && mlfs_bench_newton_<profile> [REPEATS]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_clock.h"
#include "cluster/theta.h"
#include "fit/loglik_sums.h"
#include "program/profile_names.h"
#include "program/run_stages.h"

using namespace mlfs;

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 10;
    if (std::freopen("/dev/null", "w", stdout) == nullptr || repeats < 1) return 1;
    RunState run(kDims, profile_run_names());
    start_up(run);
    std::vector<double> passes, evaluations;
    Clock::time_point t = Clock::now();
    while (rising(run.fit)) {
        run_pass(run);
        passes.push_back(seconds_since(t));
    }
    const std::vector<double> theta = estimates_theta(kDims, run.fit.ps);
    LoglikSums sums;
    long bad = -1;
    seconds_since(t);
    for (int r = 0; r < repeats && bad < 0; ++r) {
        bad = sum_loglik(kDims, run.fit.store, run.fit.pool(), point_of_theta(kDims, theta.data()), false, sums);
        evaluations.push_back(seconds_since(t));
    }
    const double t_pass = median_of(passes), t_eval = median_of(evaluations);
    std::fprintf(stderr, "profile=%s units=%zu threads=%d passes=%zu pass_s=%.5f evaluation_s=%.5f "
                         "evaluation_in_passes=%.2f%s\n",
                 ModelProfile::name, run.fit.store.units.size(), run.threads, passes.size(), t_pass, t_eval,
                 t_pass > 0.0 ? t_eval / t_pass : 0.0, bad < 0 ? "" : "  [a unit's covariance is not positive definite]");
    close_down(run);
    return 0;
}
