// Reading benchmark of profile sim: the estimator's start-up up to the
// pattern lists (read the three files, sort by pattern, fill the observed
// parts, build the lists), timed per phase, with the peak resident memory.
// Usage: mlfs_bench_read DIR   (DIR holds simL2.dat, simL1R.dat, simL1C.dat)
// One data set per process, so that the peak memory is this data set's.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "data/pattern_lists.h"
#include "data/patterns.h"
#include "data/readers.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point& start) {
    const Clock::time_point now = Clock::now();
    const double s = std::chrono::duration<double>(now - start).count();
    start = now;
    return s;
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mlfs_bench_read DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    const std::string L2 = dir + "/" + ModelProfile::file_L2;
    const std::string L1R = dir + "/" + ModelProfile::file_L1R;
    const std::string L1C = dir + "/" + ModelProfile::file_L1C;
    const long rss_before = peak_rss_kb();

    Clock::time_point t = Clock::now();
    L2Unit* head = read_L2(L2.c_str());
    const double t_L2 = seconds_since(t);
    read_L1R(L1R.c_str(), head);
    read_L1C(L1C.c_str(), head);
    const double t_L1 = seconds_since(t);
    head = sort_by_pattern(head);
    const double t_sort = seconds_since(t);
    setup_observed(head);
    const double t_observed = seconds_since(t);
    PatternNode* list2 = build_L2_svlist(head);
    PatternNode *listR = nullptr, *listC = nullptr;
    build_L1_svlists(head, listR, listC);
    const double t_lists = seconds_since(t);
    const long rss_peak = peak_rss_kb();

    int patterns = 0;
    for (PatternNode* p : {list2, listR, listC})
        for (; p != nullptr; p = p->next) ++patterns;
    const double total = t_L2 + t_L1 + t_sort + t_observed + t_lists;
    const double records = static_cast<double>(NR) + static_cast<double>(NC);
    std::printf("J=%d NR=%d NC=%d patterns=%d\n", J, NR, NC, patterns);
    std::printf("seconds: read_L2 %.3f, read_L1R+read_L1C %.3f, "
                "sort_by_pattern %.3f, setup_observed %.3f, pattern lists %.3f, total %.3f\n",
                t_L2, t_L1, t_sort, t_observed, t_lists, total);
    std::printf("per level-1 record: %.1f ns, %.0f bytes (peak RSS %.1f MiB, %.1f MiB at start)\n",
                1e9 * total / records, 1024.0 * static_cast<double>(rss_peak - rss_before) / records,
                static_cast<double>(rss_peak) / 1024.0, static_cast<double>(rss_before) / 1024.0);
    return 0;
}
