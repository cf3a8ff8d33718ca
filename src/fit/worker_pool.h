// A small pool of worker threads for the unit loop. run(n, job) hands out
// the indices 0 .. n-1 to the workers and the calling thread and returns
// when all are done. Each thread first takes the indices of its own share
// (the same share in every run of the same n, so that what an index works
// on tends to stay in that thread's cache), then helps with the others'. An
// exception of a job is rethrown by run() once every index is done. Callers make their results
// independent of who ran an index: each index writes its own outputs, so
// the numbers never depend on the number of threads or their timing.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace mlfs {

class WorkerPool {
public:
    // threads - 1 workers beside the calling thread; 1 runs everything on
    // the calling thread. When the system will not start them all (no
    // memory for their stacks, a limit on threads), those that were are
    // stopped again and the pool fails with "\nCannot start <threads>
    // threads!\n" (FaultKind::threads).
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    template <class F>
    void run(int n, F& job) {
        if (workers_.empty() || n <= 1) {
            for (int i = 0; i < n; ++i) job(i);
            return;
        }
        dispatch(n, &job, [](void* ctx, int i) { (*static_cast<F*>(ctx))(i); });
    }

private:
    using Fn = void (*)(void*, int);
    void dispatch(int n, void* ctx, Fn fn);
    void work(int who);
    void take_indices(int who);
    void stop_workers();

    // The indices [next, end) of one thread's share, on a cache line of its own.
    struct alignas(64) Share {
        std::atomic<int> next{0};
        int end = 0;
    };

    std::vector<std::thread> workers_;
    // Odd while the caller sets up a job, even while a job runs (or none).
    // A worker enters a job only by counting itself in `inside_` and then
    // still seeing the job's even generation, so the caller can change the
    // job's fields once no worker is inside; the caller waits for the
    // indices to be done, never for idle workers to wake up.
    std::atomic<uint32_t> generation_{0};
    std::atomic<int> inside_{0};
    std::vector<Share> shares_;
    alignas(64) std::atomic<int> done_{0};
    int n_ = 0;
    void* ctx_ = nullptr;
    Fn fn_ = nullptr;
    bool stop_ = false;
    std::mutex failure_lock_;
    std::exception_ptr failure_;  // the first exception of a job, for the caller
};

}  // namespace mlfs
