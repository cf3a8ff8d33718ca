/*
 * Settles how many threads a run, its unit loop and its file reading use. A set MLFS_THREADS
 * decides all three; otherwise the cores, the work of a pass and the file size do.
 */
#include "program/thread_count.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrix/fault.h"

namespace mlfs {

int cores_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n < kMaxThreads ? n : kMaxThreads;
    }
    // Reached when the call fails, as it can on a machine with more processors than cpu_set_t has
    // bits.
    return 1;
}

int thread_count() {
    const char* text = std::getenv("MLFS_THREADS");
    if (text == nullptr) return cores_available();
    long value = 0;
    bool ok = *text != '\0';
    for (const char* c = text; *c != '\0' && ok; ++c) {
        if (*c < '0' || *c > '9') ok = false;
        else value = value * 10 + (*c - '0');
        // Stopping at the first value above the limit keeps a long row of digits from overflowing.
        if (value > kMaxThreads) ok = false;
    }
    if (!ok || value < 1) {
        fail(FaultKind::input,
             format_message("\nMLFS_THREADS=\"%.40s\" is not a number of threads: give a whole number "
                    "from 1 to %d!\n",
                    text, kMaxThreads));
    }
    return static_cast<int>(value);
}

long pass_work(int J, int NR, int NC, int qR, int qC, int d2) {
    return static_cast<long>(NR) * qR + static_cast<long>(NC) * qC + static_cast<long>(J) * d2 * d2;
}

int default_loop_threads(long work) {
    // Work of 40,000 gives 40,000 / 8,000 = 5 threads, cut to 4 on four cores; work below 8,000
    // divides to 0 and is raised to 1.
    const long most = work / kWorkPerThread > 1 ? work / kWorkPerThread : 1;
    const int cores = cores_available();
    return cores < most ? cores : static_cast<int>(most);
}

int loop_thread_count(int threads, long work) {
    if (std::getenv("MLFS_THREADS") != nullptr) return threads;
    return default_loop_threads(work);
}

int read_thread_count(int threads, long smaller_file_bytes) {
    if (std::getenv("MLFS_THREADS") != nullptr) return threads;
    return smaller_file_bytes >= kReadBytesForTwo ? 2 : 1;
}

}  // namespace mlfs
