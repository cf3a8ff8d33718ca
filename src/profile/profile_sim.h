// Dimensions, design layout and file names of the profile `sim`: one level-2
// covariate, one z- and one d-covariate per record of either kind.
#pragma once

#include "profile/xbeta_layout.h"

struct ProfileSim {
    static constexpr const char* name = "sim";

    static constexpr int nY2 = 1;  // level-2 outcome values per unit
    static constexpr int nW2 = 1;  // level-2 covariates per unit
    static constexpr int p2 = nW2 + 1;
    static constexpr int nYR = 1, nYC = 1;
    static constexpr int qR = 2, qC = 2;  // unit coefficients per kind
    static constexpr int nZR = qR - 1, nZC = qC - 1;
    static constexpr int nDR = 1, nDC = 1;  // fixed covariates per kind
    static constexpr XbetaRLayout xbetaR_layout = XbetaRLayout::kronecker;
    static constexpr int kR = qR * p2;
    static constexpr int kC = qC * p2;

    static constexpr const char* file_L2 = "simL2.dat";
    static constexpr const char* file_L1R = "simL1R.dat";
    static constexpr const char* file_L1C = "simL1C.dat";
    static constexpr const char* file_init = "sim.init";
    static constexpr const char* file_out = "sim.out";
    static constexpr const char* file_alp = "sim.alp";
    static constexpr const char* file_sgRR = "sim.sgRR";
    static constexpr const char* file_sgCC = "sim.sgCC";
    static constexpr const char* file_v2 = "sim.v2";
    static constexpr const char* file_S2I = "sim.S2I";
    static constexpr const char* file_itr = "sim.itr";
};
