#include "data/store_readers.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "data/id_index.h"
#include "data/input_errors.h"
#include "data/value_reader.h"
#include "matrix/fault.h"

namespace {

// What the level-1 readers need of the level-2 list: the list position of
// every unit, found by ID.
struct UnitIndex {
    IdIndex by_id;  // ID -> list position
};

// A template, so that the branch of the other kind of row is never compiled.
template <class D>
UnitIndex read_level2(const D& dm, const char* file_name, std::vector<UnitData>& units,
                      std::vector<double>& X2rows, int& J) {
    constexpr bool stored = D::X2Row::stored;
    const size_t p2 = static_cast<size_t>(dm.p2);
    TokenReader in(file_name);
    IdIndex seen;
    std::vector<UnitData> read;
    std::vector<double> rows;  // the rows of X2 in file order, when stored apart
    int id = 0;
    while (read_record_id(in, id)) {
        if (!seen.insert(id, 0)) fail("Double Entries of Level-2 ID " + std::to_string(id) + "!\n");
        UnitData u{};
        u.id = id;
        u.nval = read_value(in, u.Y2) == '0' ? 1 : 0;
        double* row = u.X2.data();
        if constexpr (stored) {
            rows.resize(rows.size() + p2);
            row = rows.data() + rows.size() - p2;
        }
        row[0] = 1.0;
        for (int j = 1; j <= dm.nW2; ++j) read_covariate(in, row[j]);
        read.push_back(u);
        J += 1;
    }
    if (read.empty()) fail_no_units(file_name);
    // List order: the units with an observed outcome, then the others, each
    // group in file order.
    std::vector<size_t> order(read.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_partition(order.begin(), order.end(),
                          [&](size_t i) { return read[i].nval == 1; });
    units.resize(read.size());
    if constexpr (stored) X2rows.resize(read.size() * p2);
    for (size_t i = 0; i < order.size(); ++i) {
        units[i] = read[order[i]];
        if constexpr (stored) {
            double* row = X2rows.data() + i * p2;
            std::copy(rows.data() + order[i] * p2, rows.data() + (order[i] + 1) * p2, row);
            units[i].X2 = typename D::X2Row{row};
        }
    }
    UnitIndex index;
    for (size_t i = 0; i < units.size(); ++i) index.by_id.insert(units[i].id, static_cast<int>(i));
    return index;
}

// Level-1 records as read: each one's unit (list position), whether its
// outcome is observed, and its `stride` numbers in fixed-size chunks, so
// that growing never copies them.
class RawRecords {
public:
    explicit RawRecords(int stride) : stride_(stride) {}
    double* add(int unit, bool observed) {
        if (chunks_.empty() || used_ == kChunk) {
            chunks_.emplace_back(new double[kChunk * static_cast<size_t>(stride_)]);
            used_ = 0;
        }
        unit_.push_back(unit);
        observed_.push_back(observed ? 1 : 0);
        return chunks_.back().get() + (used_++) * static_cast<size_t>(stride_);
    }
    size_t size() const { return unit_.size(); }
    int unit(size_t i) const { return unit_[i]; }
    bool observed(size_t i) const { return observed_[i] != 0; }
    const double* values(size_t i) const {
        return chunks_[i / kChunk].get() + (i % kChunk) * static_cast<size_t>(stride_);
    }
    // The observed flag of the record being read.
    void set_observed(bool observed) { observed_.back() = observed ? 1 : 0; }

private:
    static constexpr size_t kChunk = 1 << 15;
    int stride_;
    std::vector<std::unique_ptr<double[]>> chunks_;
    std::vector<int> unit_;
    std::vector<char> observed_;
    size_t used_ = 0;
};

template <class K>
void read_level1(const K kind, const char* file_name, const char* kind_name,
                 const UnitIndex& index, std::vector<UnitData>& units,
                 std::vector<double>& records, int& count) {
    const int stride = kind.stride;
    RawRecords raw(stride);
    {
        TokenReader in(file_name);
        int id = 0;
        while (read_record_id(in, id)) {
            int unit = index.by_id.find(id);
            if (unit < 0) fail_unknown_unit(id, kind_name);
            double* r = raw.add(unit, false);
            raw.set_observed(read_value(in, r[0]) == '0');
            for (int j = 0; j < kind.nZ + kind.nD; ++j) read_covariate(in, r[1 + j]);
        }
    }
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
    // Walking the file backwards puts each group in reverse file order.
    records.assign(raw.size() * static_cast<size_t>(stride), 0.0);
    for (size_t i = raw.size(); i-- > 0;) {
        const size_t u = static_cast<size_t>(raw.unit(i));
        int& at = raw.observed(i) ? observed[u] : missing[u];
        const double* v = raw.values(i);
        std::copy(v, v + stride, records.data() + static_cast<size_t>(at++) * static_cast<size_t>(stride));
    }
}

// Memory that runs out while a file is read ends the run with a message
// that names the file.
template <class Read>
void reading(const char* what, const char* file_name, Read read) {
    try {
        read();
    } catch (const std::bad_alloc&) {
        fail_with(std::string("\nOut of memory while reading the ") + what + " " + file_name +
                  "!\n");
    }
}

}  // namespace

void read_units(UnitStore& store, const Dims& dm, const char* file_L2, const char* file_L1R,
                const char* file_L1C, int threads) {
    UnitIndex index;
    reading("level-2 file", file_L2,
            [&] { index = read_level2(dm, file_L2, store.units, store.X2rows, store.J); });
    auto readR = [&] {
        reading("kind-R file", file_L1R, [&] {
            read_level1(dm.R, file_L1R, "L1R", index, store.units, store.recR, store.NR);
        });
    };
    auto readC = [&] {
        reading("kind-C file", file_L1C, [&] {
            read_level1(dm.C, file_L1C, "L1C", index, store.units, store.recC, store.NC);
        });
    };
    if (threads <= 1) {
        readR();
        readC();
        return;
    }
    // The kind-C file is read on a second thread while this one reads the
    // kind-R file; the two write different fields of the units. A failure
    // of either is kept, and the first in file order is reported: any of
    // the kind-R file before any of the kind-C file.
    std::optional<Fault> failureC;
    std::thread readerC;
    try {
        readerC = std::thread([&] {
            try {
                readC();
            } catch (const Fault& f) {
                failureC = f;
            }
        });
    } catch (const std::system_error&) {
        // No second thread to be had: the files are read one after the other.
        readR();
        readC();
        return;
    }
    std::optional<Fault> failureR;
    try {
        readR();
    } catch (const Fault& f) {
        failureR = f;
    }
    readerC.join();
    if (failureR) throw *failureR;
    if (failureC) throw *failureC;
}
