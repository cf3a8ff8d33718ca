// Building the compact store (unit_store.h) from units and records in input
// order: the same placement for the data files and for arrays in memory, so
// that the same numbers give the same store, and so the same fit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "data/id_index.h"
#include "data/unit_store.h"
#include "data/value_reader.h"

namespace mlfs {

// Level-2 units in input order, with their rows of X2 apart when the units
// do not hold them.
struct RawUnits {
    std::vector<UnitData> units;
    std::vector<double> rows;
    // For the general passes: nY2 outcome values per unit, and a mask of the
    // observed ones (bit k for outcome k).
    std::vector<double> y2;
    std::vector<unsigned char> mask2;
};

// The outcomes of unit u, read in order by `read(k, y)` (true when outcome k
// is observed, y its value): the general passes keep nY2 values and a mask
// in raw, the first model's its one outcome in u.Y2.
template <class D, class Read>
void read_unit_outcomes(const D& dm, RawUnits& raw, UnitData& u, Read read) {
    if (dm.general) {
        // nY2 outcomes, none at all when nY2 is 0.
        unsigned char mask = 0;
        u.Y2 = MISSING_VALUE;
        for (int k = 0; k < dm.nY2; ++k) {
            double y = 0.0;
            if (read(k, y)) {
                mask = static_cast<unsigned char>(mask | (1u << k));
                ++u.nval;
            }
            raw.y2.push_back(y);
        }
        raw.mask2.push_back(mask);
    } else {
        u.nval = read(0, u.Y2) ? 1 : 0;
    }
}

// Adds a unit (its id, nval and Y2 set) and returns its row of X2 to fill.
template <class D>
double* add_unit(const D& dm, RawUnits& raw, const UnitData& u) {
    raw.units.push_back(u);
    if constexpr (D::X2Row::stored) {
        const size_t p2 = static_cast<size_t>(dm.p2);
        raw.rows.resize(raw.rows.size() + p2);
        return raw.rows.data() + raw.rows.size() - p2;
    } else {
        return raw.units.back().X2.data();
    }
}

// Puts the units into list order (those with an observed outcome first,
// each group in input order; for the general passes input order) in the
// store, with their rows of X2 (and outcomes), and returns the list
// position of every ID.
template <class D>
IdIndex place_units(const D& dm, const RawUnits& raw, UnitStore& store) {
    const size_t n = raw.units.size();
    const size_t p2 = static_cast<size_t>(dm.p2);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    if (!dm.general)
        std::stable_partition(order.begin(), order.end(),
                              [&](size_t i) { return raw.units[i].nval == 1; });
    if (dm.general) {
        const size_t m = static_cast<size_t>(dm.nY2);
        store.Y2s.resize(n * m);
        store.mask2.resize(n);
        for (size_t i = 0; i < n; ++i) {
            std::copy(raw.y2.data() + order[i] * m, raw.y2.data() + (order[i] + 1) * m,
                      store.Y2s.data() + i * m);
            store.mask2[i] = raw.mask2[order[i]];
        }
    }
    store.units.resize(n);
    if (store.keep_input_positions) store.unit_input.resize(n);
    if constexpr (D::X2Row::stored) store.X2rows.resize(n * p2);
    IdIndex by_id;
    for (size_t i = 0; i < n; ++i) {
        store.units[i] = raw.units[order[i]];
        if (store.keep_input_positions) store.unit_input[i] = static_cast<int>(order[i]);
        if constexpr (D::X2Row::stored) {
            double* row = store.X2rows.data() + i * p2;
            std::copy(raw.rows.data() + order[i] * p2, raw.rows.data() + (order[i] + 1) * p2, row);
            store.units[i].X2 = typename D::X2Row{row};
        }
        by_id.insert(store.units[i].id, static_cast<int>(i));
    }
    return by_id;
}

// Level-1 records of a kind in input order: each one's unit (list
// position), whether its outcome is observed, and its `stride` numbers (y,
// z, d), in fixed-size chunks, so that growing never copies them.
class RawRecords {
public:
    explicit RawRecords(int stride) : stride_(stride) {}
    double* add(int unit, bool observed) {
        if (chunks_.empty() || used_ == kChunk) {
            chunks_.push_back(Chunk{std::unique_ptr<double[]>(new double[kChunk * static_cast<size_t>(stride_)]),
                                    std::unique_ptr<int[]>(new int[kChunk])});
            used_ = 0;
        }
        Chunk& c = chunks_.back();
        // The unit, with the observed flag in its sign bit's place: -1 - unit
        // when the outcome is missing.
        c.unit[used_] = observed ? unit : -1 - unit;
        ++size_;
        return c.values.get() + (used_++) * static_cast<size_t>(stride_);
    }
    // The mask of the observed outcomes of the record added last (bit k for
    // outcome k), kept for the general passes.
    void set_mask(unsigned char mask) {
        if (masks_.size() < size_) masks_.resize(size_);
        masks_[size_ - 1] = mask;
    }
    unsigned char mask(size_t i) const { return masks_[i]; }
    bool has_masks() const { return !masks_.empty(); }
    // The observed flag of the record added last.
    void set_observed(bool observed) {
        int& u = chunks_.back().unit[used_ - 1];
        const int unit = u < 0 ? -1 - u : u;
        u = observed ? unit : -1 - unit;
    }
    size_t size() const { return size_; }
    int unit(size_t i) const {
        const int u = chunks_[i / kChunk].unit[i % kChunk];
        return u < 0 ? -1 - u : u;
    }
    bool observed(size_t i) const { return chunks_[i / kChunk].unit[i % kChunk] >= 0; }
    const double* values(size_t i) const {
        return chunks_[i / kChunk].values.get() + (i % kChunk) * static_cast<size_t>(stride_);
    }

private:
    static constexpr size_t kChunk = 1 << 15;
    struct Chunk {
        std::unique_ptr<double[]> values;
        std::unique_ptr<int[]> unit;
    };
    int stride_;
    std::vector<Chunk> chunks_;
    std::vector<unsigned char> masks_;
    size_t used_ = 0, size_ = 0;
};

// Puts a kind's records into the store: each unit's together, in list
// order of the units, its observed records first, then its missing ones,
// each group in the reverse of input order; sets the units' first, count
// and observed count of the kind, and adds the records to `count`.
template <class K>
void place_records(const K kind, const RawRecords& raw, UnitStore& store) {
    const int stride = kind.stride;
    std::vector<UnitData>& units = store.units;
    std::vector<double>& records = kind.index == 0 ? store.recR : store.recC;
    std::vector<int>& input = kind.index == 0 ? store.recR_input : store.recC_input;
    std::vector<unsigned char>& masks = kind.index == 0 ? store.maskR : store.maskC;
    int& count = kind.index == 0 ? store.NR : store.NC;
    const size_t n_units = units.size();
    // Per unit: observed and missing counts, then the first position of
    // each group.
    std::vector<int> observed(n_units, 0), missing(n_units, 0);
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw.observed(i)) ++observed[static_cast<size_t>(raw.unit(i))];
        else ++missing[static_cast<size_t>(raw.unit(i))];
    }
    int next = 0;
    for (size_t u = 0; u < n_units; ++u) {
        UnitData& unit = units[u];
        const int n = observed[u] + missing[u];
        (kind.index == 0 ? unit.firstR : unit.firstC) = next;
        (kind.index == 0 ? unit.n1R : unit.n1C) = n;
        (kind.index == 0 ? unit.n1Rval : unit.n1Cval) = observed[u];
        count += n;
        missing[u] = next + observed[u];  // where the unit's missing records go
        observed[u] = next;               // where its observed records go
        next += n;
    }
    // Walking the input backwards puts each group in reverse input order.
    records.assign(raw.size() * static_cast<size_t>(stride), 0.0);
    if (store.keep_input_positions) input.assign(raw.size(), 0);
    if (raw.has_masks()) masks.assign(raw.size(), 0);
    for (size_t i = raw.size(); i-- > 0;) {
        const size_t u = static_cast<size_t>(raw.unit(i));
        int& at = raw.observed(i) ? observed[u] : missing[u];
        const double* v = raw.values(i);
        if (store.keep_input_positions) input[static_cast<size_t>(at)] = static_cast<int>(i);
        if (raw.has_masks()) masks[static_cast<size_t>(at)] = raw.mask(i);
        std::copy(v, v + stride, records.data() + static_cast<size_t>(at++) * static_cast<size_t>(stride));
    }
}

}  // namespace mlfs
