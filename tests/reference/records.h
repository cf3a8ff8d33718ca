// The staged steps' level-2 unit record and level-1 record of either kind,
// the reference that the tests compare the fused sweep with. Matrices of
// fixed size live inline as row-major arrays sized by the profile, so a pass
// never allocates; observed parts are used only when nval > 0.
#pragma once

#include "reference/kinds.h"
#include "profile/model_profile.h"

using namespace mlfs;

namespace mlfs {
struct PatternNode;
}  // namespace mlfs


// One level-1 record. y, Z, Zt, D, Dt are its input; yo, Zo, Zot, Do, ZXo the
// rows at observed positions (filled when nval > 0); eo .. Eee the work
// fields of the conditional moments: residual from the fixed part, its
// transpose, residual from the unit's conditional mean, and the conditional
// mean, variance and second moment of the level-1 error.
template <class K>
struct L1Unit {
    double y[K::nY];
    double Z[K::nY * K::q];
    double Zt[K::q * K::nY];
    double D[K::nY * K::p];
    double Dt[K::p * K::nY];
    double yo[K::nY];
    double Zo[K::nY * K::q];
    double Zot[K::q * K::nY];
    double Do[K::nY * K::p];
    double ZXo[K::nY * K::k];
    double eo[K::nY];
    double eot[K::nY];
    double ro[K::nY];
    double ehat[K::nY];
    double Ve[K::nY * K::nY];
    double Eee[K::nY * K::nY];
    int nval;
    char pattern[K::nY + 1];
    PatternNode* patNode;
    L1Unit* next;
};
using L1UnitR = L1Unit<KindR>;
using L1UnitC = L1Unit<KindC>;

// One level-2 unit (cluster). u, its level-2 vector, stacks the deviations of
// the kind-R coefficients (qR), of the kind-C coefficients (qC) and the
// level-2 outcome's residual; its covariance is v2.
struct L2Unit {
    double Y2[nY2];             // level-2 outcome, or MISSING_VALUE
    double X2[p2];              // 1, then the level-2 covariates
    double XbetaR[qR * kR];     // level-2 design of the kind-R coefficients
    double XbetaC[qC * kC];     // level-2 design of the kind-C coefficients
    double Xbeta2[d2 * k2];     // block-diagonal design of u's mean
    double Xbeta2t[k2 * d2];
    double Y2o[nY2];            // observed level-2 values
    double X2o[nY2 * kY];       // observed rows of the level-2 outcome's design
    double r2o[nY2];            // observed level-2 residual
    double Om11[qRC * qRC];     // cov of the coefficients given the observed level-2 outcome
    double Om11I[qRC * qRC];
    double Om12[qRC * nY2];
    double Om21[nY2 * qRC];
    double Om22[nY2 * nY2];
    double ZVZ[qRC * qRC];      // block-diagonal sum of Zo' svInv Zo over the records
    double ZVe[qRC];            // sum of Zo' svInv eo
    double mu[d2];              // mean of u given the observed level-2 outcome (mub; mu2)
    double Del[qRC * qRC];      // ZVZ + Om11I
    double uhat[d2];            // mean of u given all observed data (bhat; e2hat)
    double Gb[qRC * qRC];       // Om11I - Om11I Vb Om11I
    double Vb[qRC * qRC];       // inverse of Del
    double Vu12[qRC * nY2];
    double Vu21[nY2 * qRC];
    double Vu22[nY2 * nY2];
    double Vu[d2 * d2];         // covariance of u given all observed data
    double Euu[d2 * d2];        // uhat uhat' + Vu
    double gRR[nYR * nYR];
    double gRRvec[nYR * nYR];
    double gCC[nYC * nYC];
    double gCCvec[nYC * nYC];
    double gv2[d2 * d2];        // v2I Euu v2I - v2I
    double gv2vec[d2 * d2];
    double Sj[npar];            // the unit's score vector
    int id;
    int nval;
    int n1R, n1Rval;
    int n1C, n1Cval;
    char pattern[nY2 + 1];
    PatternNode* patNode;
    L1UnitR* headR;
    L1UnitC* headC;
    L2Unit* next;
};

// Numbers of level-2 units, kind-R records and kind-C records that the
// staged readers read.
extern int J, NR, NC;
