/*
 * Works through the store one block of units at a time, so that the per-record arrays need only
 * hold the largest block. steps() fills out_, ehat_, Eee_ and ro_ for a block on the pool's
 * threads; run() then adds them to the sums, while moments() copies uhat and ro into the caller's
 * vectors. Each block overwrites the one before, so its results must be used before steps() is
 * called again.
 */
#include "fit/general_loop.h"

#include <algorithm>

#include "matrix/cholesky.h"
#include "matrix/fault.h"

namespace mlfs {

GeneralLoop::GeneralLoop(const Dims& dm, const UnitStore& store, int threads, int block)
    : dm_(dm), store_(store), pool_(threads), tasks_(plan_general_tasks(dm, threads)),
      block_(block) {
    out_.resize(dm, static_cast<size_t>(block_));
    // The records of the largest block of each kind.
    size_t most[2] = {1, 1};
    const size_t J = store.units.size();
    // A block's records span from its first unit's first record to its last unit's last, which
    // relies on the records lying in unit order. With 5000 units and blocks of 2048, the last
    // block is units 4096 to 4999.
    for (size_t b = 0; b < J; b += static_cast<size_t>(block_)) {
        const UnitData& f = store.units[b];
        const UnitData& l = store.units[std::min(J, b + static_cast<size_t>(block_)) - 1];
        most[0] = std::max(most[0], static_cast<size_t>(l.firstR + l.n1R - f.firstR));
        most[1] = std::max(most[1], static_cast<size_t>(l.firstC + l.n1C - f.firstC));
    }
    const size_t nY[2] = {static_cast<size_t>(dm.R.nY), static_cast<size_t>(dm.C.nY)};
    for (int t = 0; t < 2; ++t) {
        // The extra element keeps the arrays non-empty when a kind has no outcomes (nY 0).
        ehat_[t].assign(most[t] * nY[t] + 1, 0.0);
        ro_[t].assign(most[t] * nY[t] + 1, 0.0);
        Eee_[t].assign(most[t] * nY[t] * nY[t] + 1, 0.0);
    }
}

bool GeneralLoop::steps(const GeneralConstants& gc, size_t first, int n, bool fatal) {
    const UnitData& f = store_.units[first];
    const int base[2] = {f.firstR, f.firstC};
    const int nY[2] = {dm_.R.nY, dm_.C.nY};
    // Offsets count from the block's first record, so units write to separate ranges without a
    // lock. With nY 2, the record at r = 3 has its ehat at 6 and its 2 x 2 Eee at 12.
    auto outs = [&](const UnitData& unit, int t) {
        const size_t r = static_cast<size_t>((t == 0 ? unit.firstR : unit.firstC) - base[t]);
        const size_t m = static_cast<size_t>(nY[t]);
        return GeneralRecordOut{ehat_[t].data() + r * m, Eee_[t].data() + r * m * m,
                                ro_[t].data() + r * m};
    };
    auto job = [&](int g) {
        const int end = std::min(n, (g + 1) * kGroup);
        for (int u = g * kGroup; u < end; ++u) {
            const UnitData& unit = store_.units[first + static_cast<size_t>(u)];
            general_unit_steps(dm_, store_, first + static_cast<size_t>(u), gc,
                               out_[static_cast<size_t>(u)], outs(unit, 0), outs(unit, 1));
        }
    };
    // The group count rounds up: 100 units make 7 groups, the last with units 96 to 99.
    pool_.run((n + kGroup - 1) / kGroup, job);
    // Failures are looked for after the whole block has run, in list order, so the unit reported
    // does not depend on the threads' timing.
    for (int u = 0; u < n; ++u) {
        const UnitOut& o = out_[static_cast<size_t>(u)];
        if (o.status == UnitStatus::ok) continue;
        if (!fatal) return false;
        const size_t at = first + static_cast<size_t>(u);
        if (o.status == UnitStatus::Om11_failed)
            fail(FaultKind::numeric, general_Om11_failure(dm_, gc, store_.mask2[at]));
        // Its steps once more, to obtain its Del and report it.
        const size_t Q = static_cast<size_t>(dm_.qRC) * dm_.qRC;
        std::vector<double> Del(Q), Vb(Q);
        UnitOutStore again;
        again.resize(dm_, 1);
        const UnitData& unit = store_.units[at];
        general_unit_steps(dm_, store_, at, gc, again[0], outs(unit, 0), outs(unit, 1), Del.data());
        std::string lines;
        pd_inverse(Del.data(), Vb.data(), dm_.qRC, &lines);
        fail(FaultKind::numeric, lines + "\nMatrix, Del in get_Vb(), Not Positive Definite!!!\n");
    }
    return true;
}

bool GeneralLoop::run(const GeneralConstants& gc, GeneralSums& sums, ParameterSet& ps, bool fatal) {
    const size_t J = store_.units.size();
    for (size_t first = 0; first < J; first += static_cast<size_t>(block_)) {
        const int n = static_cast<int>(std::min(J - first, static_cast<size_t>(block_)));
        // A false return leaves the sums partial, with the terms of the earlier blocks already
        // added.
        if (!steps(gc, first, n, fatal)) return false;
        const GeneralBlock b{first, n, out_.data(),
                             {GeneralRecordOut{ehat_[0].data(), Eee_[0].data(), ro_[0].data()},
                              GeneralRecordOut{ehat_[1].data(), Eee_[1].data(), ro_[1].data()}}};
        // The tasks split the sums by elements, and the blocks follow one another, so each element
        // receives its terms in a fixed order.
        auto job = [&](int i) {
            add_general_block(dm_, store_, gc, tasks_[static_cast<size_t>(i)], b, sums, ps);
        };
        pool_.run(static_cast<int>(tasks_.size()), job);
    }
    return true;
}

void GeneralLoop::moments(const GeneralConstants& gc, std::vector<double>& uhat,
                          std::vector<double>& roR, std::vector<double>& roC,
                          std::vector<double>* Vu) {
    const size_t J = store_.units.size();
    const size_t d2 = static_cast<size_t>(dm_.d2), dd = d2 * d2;
    const size_t nY[2] = {static_cast<size_t>(dm_.R.nY), static_cast<size_t>(dm_.C.nY)};
    std::vector<double>* ro[2] = {&roR, &roC};
    uhat.assign(J * d2, 0.0);
    roR.assign(static_cast<size_t>(store_.NR) * nY[0], 0.0);
    roC.assign(static_cast<size_t>(store_.NC) * nY[1], 0.0);
    if (Vu != nullptr) Vu->assign(J * dd, 0.0);
    for (size_t first = 0; first < J; first += static_cast<size_t>(block_)) {
        const int n = static_cast<int>(std::min(J - first, static_cast<size_t>(block_)));
        for (int u = 0; u < n; ++u)
            out_[static_cast<size_t>(u)].Vu =
                Vu == nullptr ? nullptr : Vu->data() + (first + static_cast<size_t>(u)) * dd;
        steps(gc, first, n, true);
        const UnitData& f = store_.units[first];
        const size_t base[2] = {static_cast<size_t>(f.firstR), static_cast<size_t>(f.firstC)};
        for (int u = 0; u < n; ++u) {
            const UnitData& unit = store_.units[first + static_cast<size_t>(u)];
            std::copy(out_[static_cast<size_t>(u)].uhat, out_[static_cast<size_t>(u)].uhat + d2,
                      uhat.data() + (first + static_cast<size_t>(u)) * d2);
            for (int t = 0; t < 2; ++t) {
                const size_t r0 = static_cast<size_t>(t == 0 ? unit.firstR : unit.firstC);
                // Only the first nval records are copied; the unit's others keep the 0 of
                // assign(). With nY 2, r0 10, base 4 and nval 3, values 12 to 17 go to 20 to 25.
                const size_t nval = static_cast<size_t>(t == 0 ? unit.n1Rval : unit.n1Cval);
                std::copy(ro_[t].data() + (r0 - base[t]) * nY[t],
                          ro_[t].data() + (r0 - base[t] + nval) * nY[t],
                          ro[t]->data() + r0 * nY[t]);
            }
        }
    }
    // out_ outlives this call, so its pointers into the caller's Vu are cleared before a later
    // run() can reach them.
    for (int u = 0; u < std::min(block_, static_cast<int>(J)); ++u)
        out_[static_cast<size_t>(u)].Vu = nullptr;
}

}  // namespace mlfs
