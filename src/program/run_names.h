// The names of a run's files, from its profile: the three data files, and
// the initial-value, report and final-value files named after the profile.
#pragma once

#include <string>

namespace mlfs {

struct RunNames {
    std::string name;  // the profile's name
    std::string file_L2, file_L1R, file_L1C;
    // One kind of record: no kind-C file, and no .sgCC or l1Cres.out.
    bool one_kind = false;
    // <name><suffix>: ".init", ".out", ".alp", ...
    std::string file(const char* suffix) const { return name + suffix; }
};

}  // namespace mlfs
