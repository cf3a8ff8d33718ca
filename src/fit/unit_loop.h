// The unit loop of a pass: the units in blocks of consecutive units; the
// steps of a block's units run on the threads of the pool, then the block's
// terms are added to the sums, split by elements among the threads. Every
// number is the same for any number of threads.
#pragma once

#include <vector>

#include "cluster/unit_kernel.h"
#include "data/pattern_node.h"
#include "data/unit_store.h"
#include "fit/worker_pool.h"
#include "update/pass_sums.h"

namespace mlfs {

class UnitLoop {
public:
    // block: units per block (the default suits the caches; tests take
    // small blocks to cross many block boundaries on small data).
    UnitLoop(const Dims& dm, const UnitStore& store, int threads, int block = kDefaultBlock);
    static constexpr int kDefaultBlock = 2048;

    // Runs every unit's steps with the constants of the pass and adds their
    // terms to the sums (ps.v2, sgRR, sgCC, S2, newlogl and `sums`). A unit
    // whose Om11 or Del is not positive definite ends the run with the
    // messages of the first such unit in list order and nothing else; with
    // fatal false (a trial pass) it prints nothing and returns false.
    bool run(const PassConstants& pc, const PatternNode* listL2, AlphaSums& sums,
             ParameterSet& ps, bool fatal = true);

    // The steps of the last pass again, for the result files: uhat of every
    // unit (d2 each, in list order) and ro of every observed record (in the
    // store's order; missing records get 0); with Vu, also the conditional
    // covariance of each unit's u (d2 x d2 each, list order).
    void moments(const PassConstants& pc, const ParameterSet& ps, const PatternNode* listL2,
                 std::vector<double>& uhat, std::vector<double>& roR, std::vector<double>& roC,
                 std::vector<double>* Vu = nullptr);

    // The loop's threads, for other work of the run.
    WorkerPool& pool() { return pool_; }

private:
    // The results of a block's steps: per unit, and per record of each kind
    // from the block's first record.
    struct RecordArrays {
        std::vector<double> ehat, Eee, ro;
        void resize(size_t n) {
            ehat.resize(n);
            Eee.resize(n);
            ro.resize(n);
        }
        RecordOut view() { return {ehat.data(), Eee.data(), ro.data()}; }
    };
    struct Buffers {
        UnitOutStore out;
        RecordArrays outR, outC;
    };
    static int groups(int n) { return (n + kGroup - 1) / kGroup; }
    // The steps of the g-th group of kGroup units of the block of n units
    // from `first`, into buf.
    void unit_steps(int first, int n, int g, const PassConstants& pc, Buffers& buf);
    // Ends the run with the messages of the block's first failing unit, if
    // any; with fatal false returns false instead, silently.
    bool stop_at_failure(int first, int n, const Buffers& buf, const PassConstants& pc,
                         const ParameterSet& ps,
                         const PatternNode* listL2, bool fatal = true) const;
    // The steps of a block into buf_[0], then stop_at_failure.
    bool steps(int first, int n, const PassConstants& pc, const ParameterSet& ps,
               const PatternNode* listL2, bool fatal = true);

    // Units a thread takes at a time.
    static constexpr int kGroup = 16;

    const Dims& dm_;
    const UnitStore& store_;
    WorkerPool pool_;
    std::vector<SumTask> tasks_;
    int block_;
    Buffers buf_[2];
    std::vector<int> order_;  // index of a hand-over -> sum task (-1 - t) or step group
};

}  // namespace mlfs
