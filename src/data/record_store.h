// Where the unit records live: one pool per record type. Records are made
// by the readers and stay until the store is replaced or the program ends.
#pragma once

#include "data/record_pool.h"
#include "data/records.h"

struct RecordStore {
    RecordPool<L2Unit> units;
    RecordPool<L1UnitR> recordsR;
    RecordPool<L1UnitC> recordsC;
};

RecordStore& record_store();

// Copies the units and their level-1 records into a fresh store in list
// order, so that each unit's records lie together and a pass walks memory
// front to back, and releases the old store. Returns the new head. Run
// before anything points into the records (the pattern lists).
L2Unit* store_in_list_order(L2Unit* head);
