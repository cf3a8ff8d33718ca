/*
 * Workers spin, then sleep, on generation_ until dispatch raises it, then share indices with the
 * caller through next_ and sign off in busy_. The plain job fields and stop_ are written before
 * the release increment and read by workers after the acquire load, which makes them visible.
 * There is room for one job at a time, so dispatch must not be entered concurrently or from inside
 * a job.
 */
#include "driver/worker_pool.h"

namespace {

// A short busy wait before sleeping: the blocks of a pass follow each other
// within microseconds, so a worker usually finds the next job while it spins.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}
constexpr int kSpins = 2000;

}  // namespace

WorkerPool::WorkerPool(int threads) {
    for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    stop_ = true;
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void WorkerPool::take_indices() {
    // Each thread stops at its first index past the end: with n_ = 3 and four threads, next_
    // finishes at 7.
    for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < n_;
         i = next_.fetch_add(1, std::memory_order_relaxed))
        fn_(ctx_, i);
}

void WorkerPool::dispatch(int n, void* ctx, Fn fn) {
    n_ = n;
    ctx_ = ctx;
    fn_ = fn;
    next_.store(0, std::memory_order_relaxed);
    // Counts every worker, even one that will find no index left, so none can still be drawing
    // from next_ when a later dispatch resets it.
    busy_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    take_indices();
    for (int spin = 0;; ++spin) {
        int busy = busy_.load(std::memory_order_acquire);
        if (busy == 0) break;
        if (spin < kSpins) relax(); else busy_.wait(busy, std::memory_order_acquire);
    }
}

void WorkerPool::work() {
    uint32_t seen = 0;
    for (;;) {
        uint32_t g;
        for (int spin = 0;; ++spin) {
            g = generation_.load(std::memory_order_acquire);
            if (g != seen) break;
            if (spin < kSpins) relax(); else generation_.wait(seen, std::memory_order_acquire);
        }
        seen = g;
        if (stop_) return;
        take_indices();
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
    }
}
