/*
 * Computes the terms of all units, block by block, and adds them to the sums of a pass. In `run`,
 * the pool works on the sums of one block together with the unit steps of the next, and the two
 * sets of buffers swap roles after each block. A block is checked by stop_at_failure before any of
 * its terms are summed. `moments` repeats the steps without summing, through buf_[0] alone, and
 * copies the results out per unit and record.
 */
#include "fit/unit_loop.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "matrix/cholesky.h"
#include "matrix/fault.h"

namespace mlfs {

// dm and store are kept by reference and must outlive the loop. The sum tasks are planned once,
// from the mean number of records per unit; the max with 1 avoids a division by zero for an empty
// store. `block` must be positive, since the loops advance by it.
UnitLoop::UnitLoop(const Dims& dm, const UnitStore& store, int threads, int block)
    : dm_(dm),
      store_(store),
      pool_(threads),
      tasks_(plan_sum_tasks(dm, threads,
                            static_cast<double>(store.NR) / std::max<size_t>(1, store.units.size()),
                            static_cast<double>(store.NC) / std::max<size_t>(1, store.units.size()))),
      block_(block) {
    for (Buffers& b : buf_) b.out.resize(dm, static_cast<size_t>(block_));
    // The records of the largest block of each kind.
    size_t maxR = 0, maxC = 0;
    const int J_ = static_cast<int>(store.units.size());
    // A block's records are taken as one contiguous range, from its first unit's first record to
    // its last unit's last. With blocks of 2 and units of 3, 4 and 5 records, the ranges hold 7
    // and 5, so 7 are reserved.
    for (int b = 0; b < J_; b += block_) {
        const int e = std::min(J_, b + block_) - 1;
        const UnitData& f = store.units[static_cast<size_t>(b)];
        const UnitData& l = store.units[static_cast<size_t>(e)];
        maxR = std::max(maxR, static_cast<size_t>(l.firstR + l.n1R - f.firstR));
        maxC = std::max(maxC, static_cast<size_t>(l.firstC + l.n1C - f.firstC));
    }
    for (Buffers& b : buf_) {
        // At least one element, so that the arrays have storage even for a kind without records.
        b.outR.resize(std::max<size_t>(maxR, 1));
        b.outC.resize(std::max<size_t>(maxC, 1));
    }
}

void UnitLoop::unit_steps(int first, int n, int g, const PassConstants& pc, Buffers& buf) {
    const UnitData* units = store_.units.data() + first;
    // The record buffers start at the block's first unit, so store positions are shifted by these
    // bases.
    const int baseR = units[0].firstR, baseC = units[0].firstC;
    // The last group may be short: 40 units in groups of 16 give 0-15, 16-31 and 32-39. Each group
    // writes only the slots of its own units, so groups can run at once without locks.
    const int end = std::min(n, (g + 1) * kGroup);
    for (int u = g * kGroup; u < end; ++u) {
        const UnitData& unit = units[u];
        unit_pass_steps(dm_, unit, record_at(store_.recR.data(), dm_.R, unit.firstR),
                        record_at(store_.recC.data(), dm_.C, unit.firstC), pc,
                        buf.out[static_cast<size_t>(u)],
                        buf.outR.view() + (unit.firstR - baseR),
                        buf.outC.view() + (unit.firstC - baseC));
    }
}

bool UnitLoop::stop_at_failure(int first, int n, const Buffers& buf, const PassConstants& pc,
                               const ParameterSet& ps,
                               const PatternNode* listL2, bool fatal) const {
    // The scan goes in list order, not in the order the threads finished, so the unit reported
    // does not depend on scheduling.
    for (int u = 0; u < n; ++u) {
        const UnitOut& o = buf.out[static_cast<size_t>(u)];
        if (o.status == UnitStatus::ok) continue;
        if (!fatal) return false;
        // The first failing unit: what its own steps would have printed.
        if (o.status == UnitStatus::Om11_failed)
            report_Om11_failure(dm_, ps, listL2, store_.units[static_cast<size_t>(first + u)].nval);
        // Its steps once more, to obtain its Del and report it as chol does.
        const UnitData& unit = store_.units[static_cast<size_t>(first + u)];
        // Separate storage for a single unit, so the block's const buffers stay untouched; the
        // extra element keeps it from being empty.
        RecordArrays outR, outC;
        outR.resize(static_cast<size_t>(unit.n1R) + 1);
        outC.resize(static_cast<size_t>(unit.n1C) + 1);
        UnitOutStore again;
        again.resize(dm_, 1);
        double Del[Dims::cap_qRC * Dims::cap_qRC], Vb[Dims::cap_qRC * Dims::cap_qRC];
        unit_pass_steps(dm_, unit, record_at(store_.recR.data(), dm_.R, unit.firstR),
                        record_at(store_.recC.data(), dm_.C, unit.firstC), pc, again[0],
                        outR.view(), outC.view(), Del);
        std::string lines;
        // Called for the text it puts into `lines`; the inverse in Vb is not used.
        pd_inverse(Del, Vb, dm_.qRC, &lines);
        fail(FaultKind::numeric, lines + "\nMatrix, Del in get_Vb(), Not Positive Definite!!!\n");
    }
    return true;
}

bool UnitLoop::steps(int first, int n, const PassConstants& pc, const ParameterSet& ps,
                     const PatternNode* listL2, bool fatal) {
    auto job = [&](int g) { unit_steps(first, n, g, pc, buf_[0]); };
    pool_.run(groups(n), job);
    return stop_at_failure(first, n, buf_[0], pc, ps, listL2, fatal);
}

bool UnitLoop::run(const PassConstants& pc, const PatternNode* listL2, AlphaSums& sums,
                   ParameterSet& ps, bool fatal) {
    const int J_ = static_cast<int>(store_.units.size());
    const int ntasks = static_cast<int>(tasks_.size());
    // The steps of block k + 1 run beside the sums of block k, in two sets
    // of buffers: one hand-over per block, and the threads share both kinds
    // of work. The sums still take the blocks in order.
    if (!steps(0, std::min(block_, J_), pc, ps, listL2, fatal)) return false;
    // With 5000 units in blocks of 2048, the blocks hold 2048, 2048 and 904 units. Round 0 sums
    // the first from buf_[0] while buf_[1] receives the second; round 2 has no next block and only
    // sums.
    for (int k = 0, first = 0; first < J_; ++k, first += block_) {
        const int n = std::min(block_, J_ - first);
        const int next = first + block_;
        const int nnext = next < J_ ? std::min(block_, J_ - next) : 0;
        Buffers& cur = buf_[k % 2];
        Buffers& ahead = buf_[(k + 1) % 2];
        UnitBlock b{store_.units.data() + first, n, store_.recR.data(), store_.recC.data(),
                    cur.out.data(), cur.outR.view(), cur.outC.view()};
        // The sum tasks spread evenly among the step groups, so that every
        // thread's share of the indices holds some of each, the same ones
        // from block to block.
        const int total = ntasks + groups(nnext);
        order_.resize(static_cast<size_t>(total));
        // Task t goes to the first index i with t * total <= i * ntasks. For 2 tasks and 4 groups
        // the order is -1, 0, 1, -2, 2, 3. As total is at least ntasks, every task finds a place;
        // the products are taken as long to keep them from overflowing int.
        for (int i = 0, t = 0, g = 0; i < total; ++i)
            order_[static_cast<size_t>(i)] =
                (t < ntasks && static_cast<long>(t) * total <= static_cast<long>(i) * ntasks) ? -1 - t++ : g++;
        auto job = [&](int i) {
            const int slot = order_[static_cast<size_t>(i)];
            // Sum tasks of a block run at the same time on the same sums and ps, so the tasks must
            // cover disjoint elements. The unit steps beside them are handed pc, not ps, which is
            // changing meanwhile.
            if (slot < 0) add_block(dm_, tasks_[static_cast<size_t>(-1 - slot)], b, pc, sums, ps);
            else unit_steps(next, nnext, slot, pc, ahead);
        };
        pool_.run(total, job);
        // The next block is checked before the following round sums it. After a false return the
        // sums may already hold earlier blocks, so the caller must discard them.
        if (nnext > 0 && !stop_at_failure(next, nnext, ahead, pc, ps, listL2, fatal)) return false;
    }
    return true;
}

void UnitLoop::moments(const PassConstants& pc, const ParameterSet& ps,
                       const PatternNode* listL2, std::vector<double>& uhat,
                       std::vector<double>& roR, std::vector<double>& roC,
                       std::vector<double>* Vu) {
    const int J_ = static_cast<int>(store_.units.size());
    const int d2 = dm_.d2;
    uhat.assign(static_cast<size_t>(J_) * d2, 0.0);
    roR.assign(static_cast<size_t>(store_.NR), 0.0);
    roC.assign(static_cast<size_t>(store_.NC), 0.0);
    const size_t dd = static_cast<size_t>(d2) * static_cast<size_t>(d2);
    if (Vu != nullptr) Vu->assign(static_cast<size_t>(J_) * dd, 0.0);
    for (int first = 0; first < J_; first += block_) {
        const int n = std::min(block_, J_ - first);
        // Each unit's slot points straight into the caller's Vu, so the covariances need no
        // copying; null asks for none.
        for (int u = 0; u < n; ++u)
            buf_[0].out[static_cast<size_t>(u)].Vu =
                Vu == nullptr ? nullptr : Vu->data() + static_cast<size_t>(first + u) * dd;
        // The result can be ignored because `fatal` defaults to true: a failure ends the run
        // instead of returning.
        steps(first, n, pc, ps, listL2);
        const UnitData* units = store_.units.data() + first;
        const int baseR = units[0].firstR, baseC = units[0].firstC;
        for (int u = 0; u < n; ++u) {
            const UnitData& unit = units[u];
            for (int i = 0; i < d2; ++i)
                uhat[static_cast<size_t>(first + u) * d2 + i] = buf_[0].out[static_cast<size_t>(u)].uhat[i];
            // A unit's observed records come first; the rest keep the 0 assigned above.
            for (int r = 0; r < unit.n1Rval; ++r)
                roR[static_cast<size_t>(unit.firstR + r)] = buf_[0].outR.ro[static_cast<size_t>(unit.firstR + r - baseR)];
            for (int c = 0; c < unit.n1Cval; ++c)
                roC[static_cast<size_t>(unit.firstC + c)] = buf_[0].outC.ro[static_cast<size_t>(unit.firstC + c - baseC)];
        }
    }
    // `run` uses the same buffers, and a pointer left here would let a later pass write into the
    // caller's vector, which may be gone. The first block is the largest, so this range covers
    // every slot set.
    for (int u = 0; u < std::min(block_, J_); ++u) buf_[0].out[static_cast<size_t>(u)].Vu = nullptr;
}

}  // namespace mlfs
