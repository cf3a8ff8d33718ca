// The structure of the level-2 designs: every column of XbetaR, XbetaC and
// Xbeta2 holds exactly one entry that is not a structural zero, in a known
// row, equal to an element of X2 (X2[0] is the constant 1). Products with
// the designs read these tables instead of the mostly-zero matrices.
#pragma once

#include <array>
#include <cstddef>

#include "profile/model_profile.h"

struct DesignColumn {
    int row;  // the row of the entry
    int src;  // the element of X2 it equals
};

// Column j of the kind-R design XbetaR (qR x kR).
constexpr DesignColumn xbetaR_column(int j) {
    return {ModelProfile::xbetaR[j][0], ModelProfile::xbetaR[j][1]};
}

// Column j of the kind-C design XbetaC (qC x kC).
constexpr DesignColumn xbetaC_column(int j) {
    return {ModelProfile::xbetaC[j][0], ModelProfile::xbetaC[j][1]};
}

// Column j of the level-2 outcome's design (nY2 x kY).
constexpr DesignColumn xbetaY_column(int j) {
    return {ModelProfile::xbetaY[j][0], ModelProfile::xbetaY[j][1]};
}

// Column j of the block-diagonal Xbeta2 (d2 x k2).
constexpr DesignColumn xbeta2_column(int j) {
    if (j < kR) return xbetaR_column(j);
    if (j < kR + kC) {
        DesignColumn c = xbetaC_column(j - kR);
        return {qR + c.row, c.src};
    }
    DesignColumn c = xbetaY_column(j - kR - kC);
    return {qRC + c.row, c.src};
}

template <int N, DesignColumn (*F)(int)>
constexpr std::array<DesignColumn, N> column_table() {
    std::array<DesignColumn, N> t{};
    for (int j = 0; j < N; ++j) t[j] = F(j);
    return t;
}

inline constexpr auto kXbetaRColumns = column_table<kR, xbetaR_column>();
inline constexpr auto kXbetaCColumns = column_table<kC, xbetaC_column>();
inline constexpr auto kXbetaYColumns = column_table<kY, xbetaY_column>();
inline constexpr auto kXbeta2Columns = column_table<k2, xbeta2_column>();

// The values of the designed entries of a unit: x[j] of column j.
template <size_t N>
inline void column_values(const std::array<DesignColumn, N>& cols, const double* X2, double* x) {
    for (size_t j = 0; j < N; ++j) x[j] = X2[cols[j].src];
}
