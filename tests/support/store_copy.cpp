/*
 * Reads the profile's three data files from a folder into a new store and returns it.
 */
#include "support/store_copy.h"

#include "data/store_readers.h"

using namespace mlfs;

UnitStore read_store_copy(const std::filesystem::path& dir) {
    UnitStore store;
    read_units(store, kDims, (dir / ModelProfile::file_L2).c_str(), (dir / ModelProfile::file_L1R).c_str(),
               (dir / ModelProfile::file_L1C).c_str(), 1);
    return store;
}
