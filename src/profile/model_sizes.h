// The sizes of a model: the counts a description gives and every size that
// follows from them, computed once by model_sizes(). StaticDims takes them
// at compile time from the struct of a profile built into a program, Shape
// and RuntimeDims at run time from a description.
#pragma once

namespace mlfs {

// The counts a description gives (the keys of the same names). nYC = 0:
// one kind of record, R, and no kind-C file; nY2 = 0: no level-2 outcome.
struct ModelCounts {
    int nW2 = 0, nZR = 0, nDR = 0, nZC = 0, nDC = 0;
    int nY2 = 1, nYR = 1, nYC = 1;
};

struct ModelSizes : ModelCounts {
    int kR = 0, kC = 0, kY = 0;  // columns of XbetaR, XbetaC and of the level-2 outcome's design
    int p2 = 1;                  // X2 = (1, w1, ..., wnW2)
    int qR = 1, qC = 1;          // unit coefficients of each kind: nY (1 + nZ), outcome-major
    int pR = 0, pC = 0;          // fixed coefficients of each kind: nY nD
    int k2 = 0;                  // columns of Xbeta2
    int qRC = 0, d2 = 0;         // orders of v211 and v2
    int nalpha = 0, nv2 = 0;     // length of alpha; distinct elements of v2
    int nsR = 1, nsC = 1;        // distinct elements of the level-1 covariances sgRR, sgCC
    int npar = 0;                // length of a score: alpha, v2, sgRR, sgCC
    // 1 outside the first model (one outcome per unit and per record of
    // each of two kinds, fixed covariates of both kinds): the model of
    // several outcomes, fitted by the general passes.
    int general = 0;
    // First rows of the blocks of alpha (and of the alpha part of a score):
    // alpR (nYR nDR, outcome-major), alpC, the XbetaR, XbetaC and level-2
    // outcome blocks (alp2_row is the first of them).
    int alpR_row = 0, alpC_row = 0, alp2_row = 0, alpXR_row = 0, alpXC_row = 0, alpX2_row = 0;
    // Numbers stored per record of each kind: its outcome (every outcome in
    // the general passes), z- and d-covariates.
    int strideR = 1, strideC = 1;
};

// Distinct elements of a symmetric n x n matrix.
constexpr int distinct_elements(int n) { return n * (n + 1) / 2; }

// The sizes of a model of counts `c` whose level-2 designs have kR, kC and
// kY columns.
constexpr ModelSizes model_sizes(const ModelCounts& c, int kR, int kC, int kY) {
    ModelSizes s;
    static_cast<ModelCounts&>(s) = c;
    s.kR = kR;
    s.kC = kC;
    s.kY = kY;
    s.p2 = c.nW2 + 1;
    s.qR = c.nYR * (c.nZR + 1);
    s.qC = c.nYC * (c.nZC + 1);
    s.pR = c.nYR * c.nDR;
    s.pC = c.nYC * c.nDC;
    s.k2 = kR + kC + kY;
    s.qRC = s.qR + s.qC;
    s.d2 = s.qRC + c.nY2;
    s.nalpha = s.pR + s.pC + s.k2;
    s.nv2 = distinct_elements(s.d2);
    s.nsR = distinct_elements(c.nYR);
    s.nsC = distinct_elements(c.nYC);
    s.npar = s.nalpha + s.nv2 + s.nsR + s.nsC;
    s.general = c.nY2 == 1 && c.nYR == 1 && c.nYC == 1 && c.nDR > 0 && c.nDC > 0 ? 0 : 1;
    s.alpR_row = 0;
    s.alpC_row = s.pR;
    s.alp2_row = s.pR + s.pC;
    s.alpXR_row = s.alp2_row;
    s.alpXC_row = s.alp2_row + kR;
    s.alpX2_row = s.alp2_row + kR + kC;
    s.strideR = (s.general ? c.nYR : 1) + c.nZR + c.nDR;
    s.strideC = (s.general ? c.nYC : 1) + c.nZC + c.nDC;
    return s;
}

}  // namespace mlfs
