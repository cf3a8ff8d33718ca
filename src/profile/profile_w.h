// Dimensions, design layout and file names of the profile `L1Cw8Rw1R2A`:
// seven level-2 covariates; kind R with one z- and five d-covariates, kind C
// with three z- and eight d-covariates.
#pragma once

#include "profile/xbeta_layout.h"

struct ProfileW {
    static constexpr const char* name = "L1Cw8Rw1R2A";

    static constexpr int nY2 = 1;
    static constexpr int nW2 = 7;
    static constexpr int p2 = nW2 + 1;
    static constexpr int nYR = 1, nYC = 1;
    static constexpr int qR = 2, qC = 4;
    static constexpr int nZR = qR - 1, nZC = qC - 1;
    static constexpr int nDR = 5, nDC = 8;
    // Kind R: the first coefficient takes the intercept and w1..w4, the
    // second coefficient only a constant.
    static constexpr XbetaRLayout xbetaR_layout = XbetaRLayout::first_five_and_constant;
    static constexpr int kR = 6;
    static constexpr int kC = qC * p2;

    static constexpr const char* file_L2 = "L2wA.dat";
    static constexpr const char* file_L1R = "L1Rw1.dat";
    static constexpr const char* file_L1C = "L1Cw8.dat";
    static constexpr const char* file_init = "L1Cw8Rw1R2A.init";
    static constexpr const char* file_out = "L1Cw8Rw1R2A.out";
    static constexpr const char* file_alp = "L1Cw8Rw1R2A.alp";
    static constexpr const char* file_sgRR = "L1Cw8Rw1R2A.sgRR";
    static constexpr const char* file_sgCC = "L1Cw8Rw1R2A.sgCC";
    static constexpr const char* file_v2 = "L1Cw8Rw1R2A.v2";
    static constexpr const char* file_S2I = "L1Cw8Rw1R2A.S2I";
    static constexpr const char* file_itr = "L1Cw8Rw1R2A.itr";
};
