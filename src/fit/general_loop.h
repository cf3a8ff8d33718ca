// The unit loop of a general pass: the units in blocks of consecutive
// units; the steps of a block's units run on the threads of the pool, then
// the block's terms are added to the sums, split by elements among the
// threads. Every number is the same for any number of threads.
#pragma once

#include <string>
#include <vector>

#include "cluster/general_steps.h"
#include "fit/worker_pool.h"
#include "update/general_sums.h"

namespace mlfs {

class GeneralLoop {
public:
    GeneralLoop(const Dims& dm, const UnitStore& store, int threads, int block = 2048);

    // Every unit's steps with the constants of the pass, their terms added
    // to the sums (ps.v2, sgRR, sgCC, S2, newlogl and `sums`). A unit whose
    // Om11 or Del is not positive definite ends the run with the messages
    // of the first such unit in list order; with fatal false the call
    // returns false instead, silently.
    bool run(const GeneralConstants& gc, GeneralSums& sums, ParameterSet& ps, bool fatal = true);

    // The steps again, for the result files: uhat of every unit (d2 each,
    // list order), ro of every record (nY each, store order; 0 at a missing
    // outcome) and, with Vu, each unit's conditional covariance of u.
    void moments(const GeneralConstants& gc, std::vector<double>& uhat, std::vector<double>& roR,
                 std::vector<double>& roC, std::vector<double>* Vu = nullptr);

    WorkerPool& pool() { return pool_; }

private:
    bool steps(const GeneralConstants& gc, size_t first, int n, bool fatal);

    static constexpr int kGroup = 16;
    const Dims& dm_;
    const UnitStore& store_;
    WorkerPool pool_;
    std::vector<GeneralTask> tasks_;
    int block_;
    UnitOutStore out_;
    std::vector<double> ehat_[2], Eee_[2], ro_[2];
};

}  // namespace mlfs
