/*
 * Settles how many threads a run uses, from MLFS_THREADS or the affinity mask of the process, and
 * lowers that number for small data sets unless the variable is set.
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
    // Reached when the mask cannot be read or is empty; one thread can still run.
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
        // Checked at each digit, so a long number stops before it can overflow: "4096" goes 4, 40,
        // 409, 4096 and is refused. "0" passes the loop and fails the test below.
        if (value > kMaxThreads) ok = false;
    }
    if (!ok || value < 1) {
        fail(format_message("\nMLFS_THREADS=\"%.40s\" is not a number of threads: give a whole number "
                    "from 1 to %d!\n",
                    text, kMaxThreads));
    }
    return static_cast<int>(value);
}

int loop_thread_count(int threads, int J) {
    if (std::getenv("MLFS_THREADS") != nullptr) return threads;
    // Whole units of 500: 1800 units allow 3 threads, and 499 give 0, raised to 1.
    const int most = J / kUnitsPerThread > 1 ? J / kUnitsPerThread : 1;
    return threads < most ? threads : most;
}

}  // namespace mlfs
