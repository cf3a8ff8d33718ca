// The caller's names of the columns of a model's tables (the level-2 ID,
// the outcomes and the covariates), which the library's messages and the
// names of the parameters use in place of the generic ones.
#pragma once

#include <string>
#include <vector>

namespace mlfs {

// The caller's names of the columns of the tables; an empty name, or a
// list shorter than the columns, leaves the generic one.
struct ColumnNames {
    std::string id;                 // the level-2 ID ("school")
    std::vector<std::string> y2, w;  // of the units
    std::vector<std::string> y[2], z[2], d[2];  // of the records of kind R, kind C
};

// The caller's name of column j (from 0) of a list, else `generic`.
inline std::string name_or(const std::vector<std::string>& names, int j, const std::string& generic) {
    const size_t at = static_cast<size_t>(j);
    return j >= 0 && at < names.size() && !names[at].empty() ? names[at] : generic;
}

}  // namespace mlfs
