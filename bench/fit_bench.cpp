// Fit benchmark: one whole run of this build's profile in the current
// folder, timed by stage (start-up, every pass, close-down), with the peak
// resident memory. The console of the run goes to /dev/null; one line of
// figures goes to standard error:
//   startup_s=... passes=... pass_s=... closedown_s=... peak_rss_kb=...
// where pass_s is the median time of a pass. Run one data set per process.
// The build for shapes read at run time (mlfs_bench_fit_runtime) takes the
// profile description as its argument.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_model.h"
#include "program/iteration_log.h"
#include "program/run_stages.h"

using namespace mlfs;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const BenchModel model = bench_model(argc, argv);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    RunState run(model.dims, model.names);
    const Clock::time_point t0 = Clock::now();
    start_up(run);
    const Clock::time_point t1 = Clock::now();
    std::vector<double> passes;
    Clock::time_point last = t1;
    while (rising(run.fit)) {
        run_pass(run);
        const Clock::time_point now = Clock::now();
        passes.push_back(seconds(last, now));
        last = now;
    }
    close_down(run);
    const Clock::time_point t2 = Clock::now();
    std::vector<double> sorted = passes;
    std::sort(sorted.begin(), sorted.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "startup_s=%.3f passes=%zu pass_s=%.6f closedown_s=%.3f peak_rss_kb=%ld\n",
                 seconds(t0, t1), passes.size(), sorted.empty() ? 0.0 : sorted[sorted.size() / 2],
                 seconds(last, t2), usage.ru_maxrss);
    return 0;
}
