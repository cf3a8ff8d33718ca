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

// The largest shape of the first model that a description allows, every
// coefficient on all of X2: its sizes bound the arrays of the unit steps.
inline constexpr ModelSizes kLargestFirst = [] {
    const ModelCounts c{kMaxW2, kMaxZ, kMaxD, kMaxZ, kMaxD, 1, 1, 1};
    const ModelSizes orders = model_sizes(c, 0, 0, 0);
    return model_sizes(c, orders.qR * orders.p2, orders.qC * orders.p2, orders.nY2 * orders.p2);
}();

// A kind's sizes: small enough to pass by value, so that the loops of the
// unit steps keep them in registers.
struct RuntimeKind {
    int index = 0;  // 0 kind R, 1 kind C
    int nY = 1, nZ = 0, q = 1, nD = 0, p = 0, k = 0;
    int block = 0, fixed_row = 0, xbeta_row = 0, stride = 1;
    const DesignColumn* cols = nullptr;  // its design's columns, held by the RuntimeDims
    static constexpr int cap_q = kLargestFirst.qR;
    static constexpr int cap_p = kLargestFirst.pR;
    static constexpr int cap_k = kLargestFirst.kR;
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

    static constexpr int cap_p2 = kLargestFirst.p2;
    static constexpr int cap_qRC = kLargestFirst.qRC;
    static constexpr int cap_d2 = kLargestFirst.d2;
    static constexpr int cap_kY = kLargestFirst.kY;
    static constexpr int cap_k2 = kLargestFirst.k2;
    static constexpr int cap_nD = kMaxD;
    static constexpr int cap_nalpha = kLargestFirst.nalpha;
    static constexpr int cap_nv2 = kLargestFirst.nv2;
    static constexpr int cap_npar = kLargestFirst.npar;
};

}  // namespace mlfs
