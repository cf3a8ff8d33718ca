// The number of threads of a run: MLFS_THREADS when it is set, else the
// cores the process may run on. The result never changes a number.
#pragma once

namespace mlfs {

// The cores the process may run on, at most kMaxThreads.
int cores_available();

// A value that is not a whole number from 1 to kMaxThreads ends the run
// with a message, before anything is read or written.
int thread_count();

// The threads of the unit loop for J units: thread_count(), but when
// MLFS_THREADS is not set, no more than one per kUnitsPerThread units, since
// a small data set gains nothing from threads that mostly wait for each
// other (and loses much on a busy machine).
int loop_thread_count(int threads, int J);
inline constexpr int kUnitsPerThread = 500;

inline constexpr int kMaxThreads = 1024;

}  // namespace mlfs
