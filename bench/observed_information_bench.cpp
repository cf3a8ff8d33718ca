// Cost of the standard errors of MLFS_SE=observed against a scoring pass:
// one whole run of this build's profile in the current folder (start-up,
// the passes, close-down, as the program runs them), and between the last
// pass and close-down the extra pass at the final estimates (every unit's
// closed-form score and Hessian, then the inversion and the sandwich),
// timed apart. The console of the run goes to /dev/null; one line of
// figures goes to standard error. Run with MLFS_THREADS=1 to compare the
// extra pass, which runs on one thread, with a one-thread pass.
// Usage: cd DATA_DIR && mlfs_bench_observed_<profile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_clock.h"
#include "data/unit_store.h"
#include "program/profile_names.h"
#include "program/run_stages.h"
#include "fit/unit_view_adapter.h"
#include "matrix/fault.h"
#include "update/observed_information.h"

using namespace mlfs;

int main() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    RunState run(kDims, profile_run_names());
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
    InformationPoint pt;
    InformationSums sums = new_information_sums(npar);
    bool usable = true;
    try {
        prepare_information_point(kDims, ps.alpha[0], ps.v2[0], ps.sgRR[0][0], ps.sgCC[0][0], pt);
    } catch (const Fault&) {
        usable = false;
    }
    if (usable) usable = sum_unit_information(kDims, run.fit.store, pt, sums) < 0;
    const double t_units = seconds_since(t);
    std::vector<double> observed, robust;
    int row = usable ? information_covariances(npar, sums, observed, robust) : -2;
    const double t_inverse = seconds_since(t);
    const int units = static_cast<int>(run.fit.store.units.size());
    close_down(run);
    std::fprintf(stderr,
                 "profile=%s units=%d threads=%d passes=%zu pass_s=%.5f extra_units_s=%.5f "
                 "extra_inverse_s=%.5f extra_in_passes=%.2f%s\n",
                 ModelProfile::name, units, run.threads, passes.size(), t_pass, t_units,
                 t_inverse, t_pass > 0.0 ? (t_units + t_inverse) / t_pass : 0.0,
                 row == -1 ? "" : "  [no covariance: not positive definite]");
    return 0;
}
