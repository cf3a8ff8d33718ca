// What a run of a profile left behind and what each number in it means: the
// file names, the dimensions and a name for every parameter, built from the
// profile struct so that one program knows both profiles.
#pragma once

#include <string>
#include <vector>

#include "profile/derived_dims.h"

struct ParamLabel {
    std::string name;   // what the element is, e.g. "R slope z1 ~ w1"
    std::string block;  // the block of the parameter vector it belongs to
};

struct RunLayout {
    std::string profile;  // the profile's name, also the stem of its file names
    std::string file_out, file_alp, file_sgRR, file_sgCC, file_v2, file_S2I, file_itr;
    std::string file_vcov_observed, file_vcov_robust;  // written with MLFS_SE=observed
    int nalpha, d2, nv2, npar;
    std::vector<ParamLabel> alpha;    // nalpha labels, in the order of alpha
    std::vector<std::string> v2_row;  // d2 names of the rows (and columns) of v2
};

// The block names, in the order of the parameter vector.
inline const char* const block_R_fixed = "R fixed";
inline const char* const block_C_fixed = "C fixed";
inline const char* const block_R_means = "R coefficient means";
inline const char* const block_C_means = "C coefficient means";
inline const char* const block_Y2_mean = "Y2 mean";
inline const char* const block_v2 = "v2";
inline const char* const block_sgRR = "sgRR";
inline const char* const block_sgCC = "sgCC";

// "R intercept" for coefficient 0 of a kind, "R slope z<r>" for coefficient r
// (the coefficient of the r-th z-covariate).
std::string coefficient_name(const char* kind, int r);
// "1" for the intercept column of X2, "w<c>" for covariate c.
std::string level2_term(int c);

template <class P>
RunLayout layout_of() {
    using D = DerivedDims<P>;
    RunLayout L;
    L.profile = P::name;
    L.file_out = P::file_out;
    L.file_alp = P::file_alp;
    L.file_sgRR = P::file_sgRR;
    L.file_sgCC = P::file_sgCC;
    L.file_v2 = P::file_v2;
    L.file_S2I = P::file_S2I;
    L.file_itr = P::file_itr;
    L.file_vcov_observed = L.profile + ".vcov_observed";
    L.file_vcov_robust = L.profile + ".vcov_robust";
    L.nalpha = D::nalpha;
    L.d2 = D::d2;
    L.nv2 = D::nv2;
    L.npar = D::npar;

    for (int k = 0; k < P::nDR; ++k)
        L.alpha.push_back({"R fixed d" + std::to_string(k + 1), block_R_fixed});
    for (int k = 0; k < P::nDC; ++k)
        L.alpha.push_back({"C fixed d" + std::to_string(k + 1), block_C_fixed});
    // The level-2 block follows the columns of Xbeta2: a unit coefficient's
    // mean is the row of XbetaR (XbetaC) times these elements, so each element
    // is one coefficient's weight on one column of X2.
    if constexpr (P::xbetaR_layout == XbetaRLayout::kronecker) {
        for (int r = 0; r < P::qR; ++r)
            for (int c = 0; c < P::p2; ++c)
                L.alpha.push_back({coefficient_name("R", r) + " ~ " + level2_term(c), block_R_means});
    } else {
        static_assert(P::xbetaR_layout == XbetaRLayout::first_five_and_constant);
        for (int c = 0; c < P::kR - 1; ++c)  // row 0: intercept and w1..w4
            L.alpha.push_back({coefficient_name("R", 0) + " ~ " + level2_term(c), block_R_means});
        // row 1: the slope of z1 has a single constant
        L.alpha.push_back({coefficient_name("R", 1) + " ~ " + level2_term(0), block_R_means});
    }
    for (int r = 0; r < P::qC; ++r)
        for (int c = 0; c < P::p2; ++c)
            L.alpha.push_back({coefficient_name("C", r) + " ~ " + level2_term(c), block_C_means});
    for (int c = 0; c < P::p2; ++c)
        L.alpha.push_back({"Y2 ~ " + level2_term(c), block_Y2_mean});

    for (int r = 0; r < P::qR; ++r) L.v2_row.push_back(coefficient_name("R", r));
    for (int r = 0; r < P::qC; ++r) L.v2_row.push_back(coefficient_name("C", r));
    L.v2_row.push_back("Y2");
    return L;
}
