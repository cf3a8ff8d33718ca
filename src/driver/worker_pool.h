// A small pool of worker threads for the unit loop. run(n, job) hands out
// the indices 0 .. n-1 to the workers and the calling thread, whoever is
// free first, and returns when all are done. Callers make their results
// independent of who ran an index: each index writes its own outputs, so
// the numbers never depend on the number of threads or their timing.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // threads - 1 workers beside the calling thread; 1 runs everything on
    // the calling thread.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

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
    void work();
    void take_indices();

    std::vector<std::thread> workers_;
    std::atomic<uint32_t> generation_{0};
    std::atomic<int> next_{0};
    std::atomic<int> busy_{0};  // workers still on the current job
    int n_ = 0;
    void* ctx_ = nullptr;
    Fn fn_ = nullptr;
    bool stop_ = false;
};
