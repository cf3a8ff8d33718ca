// Where the unit records live: one pool per record type. Records are made
// by the readers and stay until the store is replaced or the program ends.
#pragma once

#include "reference/record_pool.h"
#include "reference/records.h"

using namespace mlfs;

struct RecordStore {
    RecordPool<L2Unit> units;
    RecordPool<L1UnitR> recordsR;
    RecordPool<L1UnitC> recordsC;
};

RecordStore& record_store();
