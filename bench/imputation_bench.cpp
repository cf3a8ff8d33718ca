// Cost of multiple imputation against a scoring pass: one whole run of this
// build's profile in the current folder (start-up and the passes, as the
// program runs them), then M imputations drawn in memory at the final
// estimates (the parameters' draw and every unit's draws; no files), timed
// apart from the covariance of the estimates that proper draws need. One
// line of figures goes to standard error.
// Usage: cd DATA_DIR && mlfs_bench_impute_<profile> [M]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_clock.h"
#include "fit/estimate_covariances.h"
#include "impute/imputation.h"
#include "matrix/fault.h"
#include "cluster/theta.h"
#include "program/profile_names.h"
#include "program/run_stages.h"

using namespace mlfs;

int main(int argc, char** argv) {
    const int M = argc > 1 ? std::atoi(argv[1]) : 20;
    if (std::freopen("/dev/null", "w", stdout) == nullptr || M < 1) return 1;
    RunState run(kDims, profile_run_names());
    run.store.keep_input_positions = true;
    start_up(run);
    std::vector<double> passes;
    Clock::time_point t = Clock::now();
    while (rising(run.fit)) {
        run_pass(run);
        passes.push_back(seconds_since(t));
    }
    const double t_pass = median_of(passes);

    seconds_since(t);
    const ParameterSet& ps = run.fit.ps;
    std::vector<double> observed, robust;
    double t_cov = 0.0, t_imp = 0.0;
    try {
        estimate_covariances(kDims, run.fit.store, ps, observed, robust);
        t_cov = seconds_since(t);
        ImputationPlan plan;
        plan_imputations(kDims, run.fit.store, run.fit.pool(), ImputeMethod::proper, 1,
                         pack_theta(kDims, ps.alpha[0], ps.v2[0], ps.sgRR[0], ps.sgCC[0]), observed, plan);
        Imputation imp;
        for (int m = 1; m <= M; ++m)
            impute(kDims, run.fit.store, plan, static_cast<uint32_t>(m), run.fit.pool(), imp);
        t_imp = seconds_since(t);
    } catch (const Fault& f) {
        std::fprintf(stderr, "no imputations: %s\n", f.message.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "profile=%s units=%zu threads=%d passes=%zu pass_s=%.5f covariance_s=%.5f M=%d "
                 "imputations_s=%.5f imputations_in_passes=%.2f\n",
                 ModelProfile::name, run.fit.store.units.size(), run.threads, passes.size(), t_pass,
                 t_cov, M, t_imp, t_pass > 0.0 ? t_imp / t_pass : 0.0);
    return 0;
}
