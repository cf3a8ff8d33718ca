#include "support/store_copy.h"

#include <utility>

#include "data/store_readers.h"

UnitStore read_store_copy(const std::filesystem::path& dir) {
    const int j = J, nr = NR, nc = NC;
    unit_store() = UnitStore{};
    read_units((dir / ModelProfile::file_L2).c_str(), (dir / ModelProfile::file_L1R).c_str(),
               (dir / ModelProfile::file_L1C).c_str(), 1);
    UnitStore copy = std::move(unit_store());
    unit_store() = UnitStore{};
    J = j;
    NR = nr;
    NC = nc;
    return copy;
}
