// The sizes of a model read at run time (a Shape), under the names of
// StaticDims (the ModelSizes of the shape, its kinds and its tables): the
// same core, compiled against these, fits any shape that a description
// allows. Arrays on the stack and in the per-pass structs are
// sized by the cap_ constants, the largest values the limits of a
// description allow; loops run to the shape's own sizes.
#pragma once

#include <vector>

#include "profile/design_column.h"
#include "profile/model_sizes.h"
#include "profile/shape.h"
#include "profile/size_constant.h"
#include "profile/x2_row.h"

namespace mlfs {

// A kind's sizes: small enough to pass by value, so that the loops of the
// unit steps keep them in registers.
struct RuntimeKind {
    int index = 0;  // 0 kind R, 1 kind C
    int nY = 1, nZ = 0, q = 1, nD = 0, p = 0, k = 0;
    int block = 0, fixed_row = 0, xbeta_row = 0, stride = 1;
    const DesignColumn* cols = nullptr;  // its design's columns, held by the RuntimeDims
    static constexpr int cap_q = 1 + kMaxZ;
    static constexpr int cap_p = kMaxD;
    static constexpr int cap_k = cap_q * (1 + kMaxW2);
};

// The sizes are those of the shape; `general` (the shape needs the general
// passes) is never set in a compiled profile (StaticDims::general is false).
struct RuntimeDims : ModelSizes {
    explicit RuntimeDims(const Shape& s);
    // The kinds point into the dims' own tables.
    RuntimeDims(const RuntimeDims&) = delete;
    RuntimeDims& operator=(const RuntimeDims&) = delete;

    using KindR = RuntimeKind;
    using KindC = RuntimeKind;
    KindR R, C;
    std::vector<DesignColumn> xbetaY_cols, xbeta2_cols;
    std::vector<DesignColumn> xbetaR_cols, xbetaC_cols;  // the kinds' designs
    std::vector<int> v2idx;

    using X2Row = StoredRow;

    static constexpr int cap_p2 = 1 + kMaxW2;
    static constexpr int cap_qRC = 2 * RuntimeKind::cap_q;
    static constexpr int cap_d2 = cap_qRC + 1;
    static constexpr int cap_kY = cap_p2;
    static constexpr int cap_k2 = 2 * RuntimeKind::cap_k + cap_kY;
    static constexpr int cap_nD = kMaxD;
    static constexpr int cap_nalpha = 2 * kMaxD + cap_k2;
    static constexpr int cap_nv2 = distinct_elements(cap_d2);
    static constexpr int cap_npar = cap_nalpha + cap_nv2 + 2;
};

}  // namespace mlfs
