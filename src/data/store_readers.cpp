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

#include "data/input_errors.h"
#include "data/store_builder.h"
#include "data/value_reader.h"
#include "matrix/fault.h"

namespace mlfs {

namespace {

// A template, so that only the kind of row of X2 that D has is compiled.
template <class D>
IdIndex read_level2(const D& dm, const char* file_name, UnitStore& store) {
    TokenReader in(file_name);
    IdIndex seen;
    RawUnits raw;
    int id = 0;
    while (read_record_id(in, id)) {
        if (!seen.insert(id, 0))
            fail(FaultKind::input, "Double Entries of Level-2 ID " + std::to_string(id) + "!\n");
        UnitData u{};
        u.id = id;
        read_unit_outcomes(dm, raw, u, [&](int, double& y) { return read_value(in, y) == '0'; });
        double* row = add_unit(dm, raw, u);
        row[0] = 1.0;
        for (int j = 1; j <= dm.nW2; ++j) read_covariate(in, row[j]);
        store.J += 1;
    }
    if (raw.units.empty()) fail_no_units(file_name);
    return place_units(dm, raw, store);
}

template <class K>
void read_level1(const K kind, bool general, const char* file_name, const char* kind_name,
                 const IdIndex& by_id, UnitStore& store) {
    RawRecords raw(kind.stride);
    {
        TokenReader in(file_name);
        int id = 0;
        while (read_record_id(in, id)) {
            int unit = by_id.find(id);
            if (unit < 0) fail_unknown_unit(id, kind_name);
            double* r = raw.add(unit, false);
            if (general) {
                unsigned char mask = 0;
                for (int k = 0; k < kind.nY; ++k)
                    if (read_value(in, r[k]) == '0') mask = static_cast<unsigned char>(mask | (1u << k));
                raw.set_observed(mask != 0);
                raw.set_mask(mask);
                for (int j = 0; j < kind.nZ + kind.nD; ++j) read_covariate(in, r[kind.nY + j]);
                continue;
            }
            raw.set_observed(read_value(in, r[0]) == '0');
            for (int j = 0; j < kind.nZ + kind.nD; ++j) read_covariate(in, r[1 + j]);
        }
    }
    place_records(kind, raw, store);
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
    IdIndex index;
    reading("level-2 file", file_L2, [&] { index = read_level2(dm, file_L2, store); });
    auto readR = [&] {
        reading("kind-R file", file_L1R,
                [&] { read_level1(dm.R, dm.general, file_L1R, "L1R", index, store); });
    };
    auto readC = [&] {
        reading("kind-C file", file_L1C,
                [&] { read_level1(dm.C, dm.general, file_L1C, "L1C", index, store); });
    };
    if (dm.C.nY == 0) {
        // One kind of record: no kind-C file.
        readR();
        return;
    }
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

}  // namespace mlfs
