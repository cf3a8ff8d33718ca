// Reading the three data files into the run's compact store.
#pragma once

#include "data/unit_store.h"

namespace mlfs {

// Reads the level-2 list, then the kind-R and the kind-C records, into the
// empty `store` in list order (see unit_store.h), and sets its J, NR and NC. The
// first fault in the order of the files ends the run with its message: a
// file that cannot be read, a bad token, a duplicate level-2 ID, a level-1
// record of an unknown unit, a file that ends inside a record, no units.
// With threads > 1 the two level-1 files are read at the same time.
void read_units(UnitStore& store, const Dims& dm, const char* file_L2, const char* file_L1R,
                const char* file_L1C, int threads);

}  // namespace mlfs
