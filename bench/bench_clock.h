// Wall-clock timing for the benchmarks: seconds since a time point (which
// moves to now), and the median of a list of times.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace mlfs {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point& start) {
    const Clock::time_point now = Clock::now();
    const double s = std::chrono::duration<double>(now - start).count();
    start = now;
    return s;
}

inline double median_of(std::vector<double> times) {
    if (times.empty()) return 0.0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace mlfs
