/*
 * Derives a model's sizes and block offsets from its parsed description, by counting the columns
 * of the designs and summing the blocks in the order alpha stores them.
 */
#include "profile/shape.h"

namespace mlfs {

namespace {

int columns(const Level2Design& design) {
    int k = 0;
    for (const auto& terms : design) k += static_cast<int>(terms.size());
    return k;
}

}  // namespace

Shape shape_of(const ProfileDescription& d) {
    Shape s;
    s.name = d.name;
    s.nW2 = d.nW2;
    s.p2 = d.nW2 + 1;
    s.nY2 = d.nY2;
    s.nYR = d.nYR;
    s.nYC = d.nYC;
    s.nZR = d.nZR;
    s.nZC = d.nZC;
    // Each outcome has its own intercept and z-slopes: two outcomes with nZR = 1 give qR = 4.
    s.qR = d.nYR * (d.nZR + 1);
    s.qC = d.nYC * (d.nZC + 1);
    s.nDR = d.nDR;
    s.nDC = d.nDC;
    s.xbetaR = d.xbetaR;
    s.xbetaC = d.xbetaC;
    s.xbetaY = d.xbetaY;
    s.kR = columns(d.xbetaR);
    s.kC = columns(d.xbetaC);
    s.kY = columns(d.xbetaY);
    s.k2 = s.kR + s.kC + s.kY;
    s.qRC = s.qR + s.qC;
    s.d2 = s.qRC + s.nY2;
    const int pR = s.nYR * s.nDR, pC = s.nYC * s.nDC;
    s.nalpha = pR + pC + s.k2;
    s.nv2 = s.d2 * (s.d2 + 1) / 2;
    s.nsR = s.nYR * (s.nYR + 1) / 2;
    s.nsC = s.nYC * (s.nYC + 1) / 2;
    s.npar = s.nalpha + s.nv2 + s.nsR + s.nsC;
    // With nYC = 0 the kind-C sizes qC, pC and nsC become 0 and the shape is general.
    s.general = !(s.nY2 == 1 && s.nYR == 1 && s.nYC == 1 && s.nDR > 0 && s.nDC > 0);
    s.alpR_row = 0;
    // With pR = pC = 1 and kR = kC = 4, the blocks start at rows 0, 1, 2, 6 and 10.
    s.alpC_row = pR;
    s.alp2_row = pR + pC;
    s.alpXR_row = s.alp2_row;
    s.alpXC_row = s.alp2_row + s.kR;
    s.alpX2_row = s.alp2_row + s.kR + s.kC;
    return s;
}

}  // namespace mlfs
