// The data of a run in compact form: what was read, nothing derived. Units
// stand in list order (observed level-2 outcome first, each group in file
// order); each unit's records of a kind lie together, in list order: the
// observed ones first, then the missing ones, each group in the reverse of
// file order. A record is observed exactly when it stands among its unit's
// first n1Rval (n1Cval) records, so no pattern is stored. The designs are
// formed from X2, z and d wherever a computation needs them.
#pragma once

#include <vector>

#include "profile/dims.h"

namespace mlfs {

struct UnitData {
    int id;
    int nval;            // 1 when the level-2 outcome is observed
    int firstR, n1R, n1Rval;  // the unit's kind-R records: [firstR, firstR + n1R)
    int firstC, n1C, n1Cval;
    double Y2;           // level-2 outcome, or MISSING_VALUE
    Dims::X2Row X2;      // 1, then the level-2 covariates
};

// The records of a kind stand one after the other, `stride` numbers each
// (the kind's stride in Dims): the outcome (MISSING_VALUE when missing),
// the z-covariates, the d-covariates; in the general passes the kind's nY
// outcomes come first.
struct UnitStore {
    std::vector<UnitData> units;
    std::vector<double> recR;
    std::vector<double> recC;
    // The units' rows of X2 in list order, p2 each, when the units do not
    // hold them (Dims::X2Row::stored).
    std::vector<double> X2rows;
    // Input positions (in the file or the arrays), kept when
    // keep_input_positions is set before the store is filled: of the unit at
    // each list position, and of the record at each position of a kind's
    // records.
    bool keep_input_positions = false;
    std::vector<int> unit_input, recR_input, recC_input;
    // The general passes: the nY2 outcomes of each unit (list order), and
    // the masks of the observed outcomes (bit k for outcome k) of each unit
    // and each record (store order). A record stands among its unit's
    // observed ones when any of its outcomes is observed; a unit's nval is
    // its number of observed outcomes.
    std::vector<double> Y2s;
    std::vector<unsigned char> mask2, maskR, maskC;
    int J = 0, NR = 0, NC = 0;  // level-2 units, kind-R records, kind-C records read
};

// A unit's records of a kind K of Dims (kind R or C), and where they start.
template <class K>
inline int first_record(const UnitData& u, const K kind) {
    return kind.index == 0 ? u.firstR : u.firstC;
}
template <class K>
inline int record_count(const UnitData& u, const K kind) {
    return kind.index == 0 ? u.n1R : u.n1C;
}
template <class K>
inline int observed_count(const UnitData& u, const K kind) {
    return kind.index == 0 ? u.n1Rval : u.n1Cval;
}
template <class K>
inline const double* kind_records(const UnitStore& store, const K kind) {
    return kind.index == 0 ? store.recR.data() : store.recC.data();
}
// Record i of a kind's records from `records`: y, z and d.
template <class K>
inline const double* record_at(const double* records, const K kind, long i) {
    return records + i * kind.stride;
}
template <class K>
inline const double* record_z(const double* rec, const K) {
    return rec + 1;
}
template <class K>
inline const double* record_d(const double* rec, const K kind) {
    return rec + 1 + kind.nZ;
}

}  // namespace mlfs
