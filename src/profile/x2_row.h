// Where a unit keeps its row of level-2 covariates X2 = (1, w1, ..., wnW2):
// inside the unit in a program built for one profile (InlineRow), in the
// store beside the units for shapes read at run time (StoredRow), so that
// a unit stays small whatever the most covariates a description may give.
// Both read as an array: row[j], row.data().
#pragma once

#include <array>

namespace mlfs {

template <int N>
struct InlineRow {
    static constexpr bool stored = false;
    std::array<double, N> v;
    double* data() { return v.data(); }
    const double* data() const { return v.data(); }
    double& operator[](int j) { return v[static_cast<unsigned>(j)]; }
    double operator[](int j) const { return v[static_cast<unsigned>(j)]; }
};

struct StoredRow {
    static constexpr bool stored = true;
    double* p = nullptr;  // the unit's row in the store
    double* data() { return p; }
    const double* data() const { return p; }
    double& operator[](int j) { return p[j]; }
    double operator[](int j) const { return p[j]; }
};

}  // namespace mlfs
