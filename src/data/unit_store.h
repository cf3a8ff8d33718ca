// The data of a run in compact form: what was read, nothing derived. Units
// stand in list order (observed level-2 outcome first, each group in file
// order); each unit's records of a kind lie together, in list order: the
// observed ones first, then the missing ones, each group in the reverse of
// file order. A record is observed exactly when it stands among its unit's
// first n1Rval (n1Cval) records, so no pattern is stored. The designs are
// formed from X2, z and d wherever a computation needs them.
#pragma once

#include <array>
#include <vector>

#include "data/kinds.h"

struct UnitData {
    int id;
    int nval;            // 1 when the level-2 outcome is observed
    int firstR, n1R, n1Rval;  // the unit's kind-R records: [firstR, firstR + n1R)
    int firstC, n1C, n1Cval;
    double Y2;           // level-2 outcome, or MISSING_VALUE
    std::array<double, p2> X2;  // 1, then the level-2 covariates
};

// One level-1 record: outcome (MISSING_VALUE when missing), z- and d-covariates.
template <class K>
struct RecordData {
    double y;
    std::array<double, K::nZ> z;
    std::array<double, K::nD> d;
};
using RecordR = RecordData<KindR>;
using RecordC = RecordData<KindC>;

struct UnitStore {
    std::vector<UnitData> units;
    std::vector<RecordR> recR;
    std::vector<RecordC> recC;
    int J = 0, NR = 0, NC = 0;  // level-2 units, kind-R records, kind-C records read
};
