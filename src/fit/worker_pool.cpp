/*
 * Runs the indices 0 to n - 1 of a job on the calling thread and its workers. dispatch fills one
 * share of indices per thread, publishes the job through generation_, works as thread 0 and waits
 * until done_ reaches n. An odd generation_ means that the job's fields are being changed, an even
 * one that they may be read; inside_ counts the workers that may be reading them.
 */
#include "fit/worker_pool.h"

#include <system_error>
#include <utility>

#include "matrix/fault.h"

namespace mlfs {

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
constexpr int kSpins = 200;

}  // namespace

// The caller is thread 0, so 4 threads mean 4 shares but 3 workers.
WorkerPool::WorkerPool(int threads) : shares_(static_cast<size_t>(threads > 1 ? threads : 1)) {
    try {
        workers_.reserve(static_cast<size_t>(threads > 1 ? threads - 1 : 0));
        for (int t = 1; t < threads; ++t) workers_.emplace_back([this, t] { work(t); });
    } catch (const std::system_error&) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread terminates the program, so the workers already started are joined here.
        stop_workers();
        fail(FaultKind::threads, format_message("\nCannot start %d threads!\n", threads));
    } catch (...) {
        stop_workers();
        throw;
    }
}

WorkerPool::~WorkerPool() { stop_workers(); }

void WorkerPool::stop_workers() {
    generation_.fetch_add(1);  // odd: no worker enters the last job again
    while (inside_.load() != 0) relax();
    stop_ = true;
    generation_.fetch_add(1);
    generation_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

void WorkerPool::take_indices(int who) {
    const int T = static_cast<int>(shares_.size());
    // Own share first, then the others' leftovers. fetch_add gives each index to one thread; a
    // counter past `end` just marks an empty share.
    for (int k = 0; k < T; ++k) {
        Share& share = shares_[static_cast<size_t>((who + k) % T)];
        for (int i = share.next.fetch_add(1, std::memory_order_relaxed); i < share.end;
             i = share.next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                fn_(ctx_, i);
            } catch (...) {
                // Kept for the caller, which rethrows it once every index is done.
                std::lock_guard<std::mutex> hold(failure_lock_);
                if (!failure_) failure_ = std::current_exception();
            }
            // An index that threw is counted too, or dispatch would wait forever.
            if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == n_) done_.notify_one();
        }
    }
}

void WorkerPool::dispatch(int n, void* ctx, Fn fn) {
    // One job at a time: a job that dispatched on its own pool from a worker would wait here
    // forever, as that worker is itself inside.
    generation_.fetch_add(1);  // odd: set-up
    while (inside_.load() != 0) relax();
    n_ = n;
    ctx_ = ctx;
    fn_ = fn;
    const int T = static_cast<int>(shares_.size());
    for (int t = 0; t < T; ++t) {
        Share& share = shares_[static_cast<size_t>(t)];
        // For n = 10 and 4 threads the bounds are 0, 2, 5, 7, 10.
        share.next.store(static_cast<int>(static_cast<long>(n) * t / T), std::memory_order_relaxed);
        share.end = static_cast<int>(static_cast<long>(n) * (t + 1) / T);
    }
    done_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1);  // even: the job runs
    generation_.notify_all();
    take_indices(0);
    for (int spin = 0;; ++spin) {
        const int done = done_.load(std::memory_order_acquire);
        if (done == n) break;
        if (spin < kSpins) relax(); else done_.wait(done, std::memory_order_acquire);
    }
    // The exchange also clears the failure, so the next job does not rethrow it.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerPool::work(int who) {
    uint32_t seen = 0;
    for (;;) {
        uint32_t g;
        for (int spin = 0;; ++spin) {
            g = generation_.load();
            if (g != seen && (g & 1u) == 0) break;
            if (spin < kSpins) relax(); else generation_.wait(g);
        }
        inside_.fetch_add(1);
        // dispatch may have begun a new set-up between the load above and the entry; the worker
        // then leaves without touching the job and looks again.
        if (generation_.load() == g) {
            if (stop_) {
                inside_.fetch_sub(1);
                return;
            }
            take_indices(who);
            seen = g;
        }
        inside_.fetch_sub(1);
    }
}

}  // namespace mlfs
