/*
 * Runs the unit steps over the store in blocks of at most kBlock units and either sums the results
 * or copies them out. steps() fills out_, outR_ and outC_ for one block, sharing groups of units
 * among the pool's threads. run() then adds the block to the sums, one job for each entry of
 * tasks_, while moments() copies uhat and ro into vectors for the whole store. The buffers are
 * reused from block to block, so a block's results must be used before steps() is called again.
 */
#include "driver/unit_loop.h"

#include <algorithm>
#include <cstdio>

#include "matrix/cholesky.h"
#include "matrix/fatal.h"

namespace {

// Units per block: enough to share among the threads, few enough that a
// block's results stay in the cache while they are summed.
constexpr int kBlock = 256;
// Units a thread takes at a time within a block.
constexpr int kGroup = 4;

}  // namespace

// Both averages divide by at least 1, so a store without units gives 0 and not an undefined
// quotient.
UnitLoop::UnitLoop(const UnitStore& store, int threads)
    : store_(store),
      pool_(threads),
      tasks_(plan_sum_tasks(threads,
                            static_cast<double>(store.recR.size()) / std::max<size_t>(1, store.units.size()),
                            static_cast<double>(store.recC.size()) / std::max<size_t>(1, store.units.size()))),
      block_(kBlock) {
    out_.resize(static_cast<size_t>(block_));
    // The records of the largest block of each kind.
    size_t maxR = 0, maxC = 0;
    const int J_ = static_cast<int>(store.units.size());
    // The blocks must be cut as in run() and moments(), or the buffers sized here could be too
    // small for a block.
    for (int b = 0; b < J_; b += block_) {
        const int e = std::min(J_, b + block_) - 1;
        const UnitData& f = store.units[static_cast<size_t>(b)];
        const UnitData& l = store.units[static_cast<size_t>(e)];
        // Records of a kind follow each other in list order, so a block's count is the end of its
        // last unit less the start of its first. With a first unit at 100 and a last one at 180
        // holding 6 records, that is 86.
        maxR = std::max(maxR, static_cast<size_t>(l.firstR + l.n1R - f.firstR));
        maxC = std::max(maxC, static_cast<size_t>(l.firstC + l.n1C - f.firstC));
    }
    outR_.resize(std::max<size_t>(maxR, 1));
    outC_.resize(std::max<size_t>(maxC, 1));
}

void UnitLoop::steps(int first, int n, const PassConstants& pc, const ParameterSet& ps,
                     const PatternNode* listL2) {
    const UnitData* units = store_.units.data() + first;
    // outR_ and outC_ count from the block's first record: in a block that starts at record 100, a
    // unit with firstR 105 writes from slot 5. Units thus write to separate slots and need no
    // lock.
    const int baseR = units[0].firstR, baseC = units[0].firstC;
    auto job = [&](int g) {
        const int end = std::min(n, (g + 1) * kGroup);
        for (int u = g * kGroup; u < end; ++u) {
            const UnitData& unit = units[u];
            unit_pass_steps(unit, store_.recR.data() + unit.firstR,
                            store_.recC.data() + unit.firstC, pc, out_[static_cast<size_t>(u)],
                            outR_.data() + (unit.firstR - baseR),
                            outC_.data() + (unit.firstC - baseC));
        }
    };
    // Rounded up so that a partial group is not lost: 10 units make 3 groups, the last holding
    // units 8 and 9.
    pool_.run((n + kGroup - 1) / kGroup, job);
    // Failures are looked for here, in list order, and not inside the jobs, so the unit reported
    // does not depend on which thread met a failure first.
    for (int u = 0; u < n; ++u) {
        const UnitOut& o = out_[static_cast<size_t>(u)];
        if (o.status == UnitStatus::ok) continue;
        // The first failing unit: what its own steps would have printed.
        if (o.status == UnitStatus::Om11_failed) report_Om11_failure(ps, listL2, units[u].nval);
        // Only gives pd_inverse a place to write; the run ends without using the result.
        double Vb[qRC * qRC];
        pd_inverse(o.Del, Vb, qRC);
        std::printf("\nMatrix, Del in get_Vb(), Not Positive Definite!!!\n");
        fatal_exit();
    }
}

void UnitLoop::run(const PassConstants& pc, const PatternNode* listL2, AlphaSums& sums,
                   ParameterSet& ps) {
    const int J_ = static_cast<int>(store_.units.size());
    for (int first = 0; first < J_; first += block_) {
        const int n = std::min(block_, J_ - first);
        // Ends the run if a unit of the block failed, so no failed unit's output reaches the sums.
        // Blocks are added in list order: 600 units go in as 256, 256 and 88.
        steps(first, n, pc, ps, listL2);
        UnitBlock b{store_.units.data() + first, n, store_.recR.data(), store_.recC.data(),
                    out_.data(), outR_.data(), outC_.data()};
        auto job = [&](int t) { add_block(tasks_[static_cast<size_t>(t)], b, pc, sums, ps); };
        pool_.run(static_cast<int>(tasks_.size()), job);
    }
}

void UnitLoop::moments(const PassConstants& pc, const ParameterSet& ps,
                       const PatternNode* listL2, std::vector<double>& uhat,
                       std::vector<double>& roR, std::vector<double>& roC) {
    const int J_ = static_cast<int>(store_.units.size());
    // Filled with zeros first, because only observed records are copied below; the entries of
    // missing ones stay 0. uhat holds d2 numbers per unit, so with d2 = 2 unit 257 fills entries
    // 514 and 515.
    uhat.assign(static_cast<size_t>(J_) * d2, 0.0);
    roR.assign(store_.recR.size(), 0.0);
    roC.assign(store_.recC.size(), 0.0);
    for (int first = 0; first < J_; first += block_) {
        const int n = std::min(block_, J_ - first);
        steps(first, n, pc, ps, listL2);
        const UnitData* units = store_.units.data() + first;
        const int baseR = units[0].firstR, baseC = units[0].firstC;
        for (int u = 0; u < n; ++u) {
            const UnitData& unit = units[u];
            for (int i = 0; i < d2; ++i)
                uhat[static_cast<size_t>(first + u) * d2 + i] = out_[static_cast<size_t>(u)].uhat[i];
            for (int r = 0; r < unit.n1Rval; ++r)
                roR[static_cast<size_t>(unit.firstR + r)] = outR_[static_cast<size_t>(unit.firstR + r - baseR)].ro;
            for (int c = 0; c < unit.n1Cval; ++c)
                roC[static_cast<size_t>(unit.firstC + c)] = outC_[static_cast<size_t>(unit.firstC + c - baseC)].ro;
        }
    }
}
