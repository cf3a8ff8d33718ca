// The number of threads of a run: MLFS_THREADS when it is set, else the
// cores the process may run on. The result never changes a number.
#pragma once

namespace mlfs {

// The cores the process may run on, at most kMaxThreads.
int cores_available();

// A value that is not a whole number from 1 to kMaxThreads ends the run
// with a message, before anything is read or written.
int thread_count();

// The work of one pass of J units with NR kind-R and NC kind-C records, as
// the default thread rule weighs it: each record its kind's coefficients of
// a unit (qR or qC), each unit the square of the order d2 of its level-2
// vector: a pass on one thread takes 0.008 to 0.06 ms per 1,000 of it over
// the shapes of bench/README.md (threads by work).
long pass_work(int J, int NR, int NC, int qR, int qC, int d2);

// The threads of the unit loop when none were asked for: the cores, but no
// more than one per kWorkPerThread of a pass's work, and at least one. A
// pass smaller than that gains nothing from threads that mostly wait for
// each other (bench/README.md: Exam's 65 units and 4,059 records, 8,378,
// run on one). The one rule of the programs and the library.
int default_loop_threads(long work);
inline constexpr long kWorkPerThread = 8000;

// The threads of the programs' unit loop: `threads` (thread_count()) when
// MLFS_THREADS is set, else default_loop_threads(work).
int loop_thread_count(int threads, long work);

// The threads that read the two level-1 files: `threads` when MLFS_THREADS
// is set, else two only when the smaller file holds at least
// kReadBytesForTwo bytes. A second reader costs about 2 ms, more than it
// saves on files of a megabyte; it saves a third of the reading of two files
// of 20 MB (bench/README.md, threads by work).
int read_thread_count(int threads, long smaller_file_bytes);
inline constexpr long kReadBytesForTwo = 4L << 20;

inline constexpr int kMaxThreads = 1024;

}  // namespace mlfs
