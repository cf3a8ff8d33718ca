// The number of threads of a run: MLFS_THREADS when it is set, else the
// cores the process may run on. The result never changes a number.
#pragma once

// A value that is not a whole number from 1 to kMaxThreads ends the run
// with a message, before anything is read or written.
int thread_count();

inline constexpr int kMaxThreads = 1024;
