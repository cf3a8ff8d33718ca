// The shape of a model known at run time: the counts of a description, the
// sizes that follow from them, the first rows of the blocks of alpha and the
// level-2 designs. The same arithmetic as DerivedDims and model_profile.h,
// which fix a shape when a program is built.
#pragma once

#include <string>

#include "profile/description.h"

namespace mlfs {

struct Shape {
    std::string name;
    int nY2 = 1, nYR = 1, nYC = 1;  // outcome values per unit and per record
    int nW2 = 0, p2 = 1;            // level-2 covariates; X2 = (1, w1, ..., wnW2)
    int nZR = 0, nZC = 0;           // z-covariates of each kind
    int qR = 1, qC = 1;             // unit coefficients of each kind: nY (1 + nZ)
    int nDR = 0, nDC = 0;           // fixed covariates of each kind
    int kR = 0, kC = 0, kY = 0;     // columns of XbetaR, XbetaC and of the level-2 outcome's design
    int k2 = 0;                     // columns of Xbeta2
    int qRC = 0, d2 = 0;            // orders of v211 and v2
    int nalpha = 0, nv2 = 0, npar = 0;
    int nsR = 1, nsC = 1;           // distinct elements of the level-1 covariances
    // Outside the counts of the first model (one outcome per unit and per
    // record of each of two kinds, fixed covariates of both kinds): the
    // model of several outcomes, fitted by the general passes.
    bool general = false;
    // First rows of the blocks of alpha (and of the alpha part of a score):
    // alpR (nYR nDR, outcome-major), alpC, the XbetaR, XbetaC and level-2
    // outcome blocks.
    int alpR_row = 0, alpC_row = 0, alp2_row = 0, alpXR_row = 0, alpXC_row = 0, alpX2_row = 0;
    Level2Design xbetaR, xbetaC, xbetaY;
};

// The shape of the profile `d` describes.
Shape shape_of(const ProfileDescription& d);

}  // namespace mlfs
