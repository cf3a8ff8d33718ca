// What a run of a profile left behind and what each number in it means: the
// file names, the dimensions and a name for every parameter, built from a
// profile's description (or from a profile struct built into the program).
#pragma once

#include <string>
#include <vector>

#include "profile/description.h"
#include "profile/static_dims.h"

namespace mlfs {

struct ParamLabel {
    std::string name;   // what the element is, e.g. "R slope z1 ~ w1"
    std::string block;  // the block of the parameter vector it belongs to
};

struct RunLayout {
    std::string profile;  // the profile's name, also the stem of its file names
    std::string file_out, file_alp, file_sgRR, file_sgCC, file_v2, file_S2I, file_itr;
    std::string file_vcov_observed, file_vcov_robust;  // written with MLFS_SE=observed
    int nW2;  // level-2 covariates (w1 ... wnW2)
    // Outcomes of a level-2 unit (0: none) and of a record of each kind
    // (nYC = 0: one kind of record, no kind-C files); 1, 1, 1 in the first
    // model.
    int nY2 = 1, nYR = 1, nYC = 1;
    int nalpha, d2, nv2, npar;
    int nsR = 1, nsC = 1;  // distinct elements of sgRR and sgCC
    std::vector<ParamLabel> alpha;    // nalpha labels, in the order of alpha
    std::vector<std::string> v2_row;  // d2 names of the rows (and columns) of v2
    // The names of the outcomes of a record of either kind: "R" (and "C")
    // for one outcome, else "R1", "R2", ...; nYR (nYC) of them, the rows of
    // sgRR (sgCC).
    std::vector<std::string> outcome_R, outcome_C;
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
// The name of outcome o (from 0) of the nY outcomes of a kind or of a unit:
// `kind` alone for one outcome ("R", "Y2"), else with its number ("R2";
// "Y2_2" for the level-2 outcomes, whose name ends in a digit).
std::string outcome_name(const std::string& kind, int o, int nY);
// "1" for the intercept column of X2, "w<c>" for covariate c.
std::string level2_term(int c);

// The layout of a run of the profile `d`: file names from its name, labels
// from its dimensions and its level-2 designs.
RunLayout layout_of(const ProfileDescription& d);

// The layout of a run of a profile built into this program.
template <class P>
RunLayout layout_of() {
    ProfileDescription d;
    d.name = P::name;
    static_cast<ModelCounts&>(d) = static_sizes<P>;
    auto design = [](const auto& cols, int q) {
        Level2Design g(static_cast<size_t>(q));
        for (const auto& col : cols) g[static_cast<size_t>(col[0])].push_back(col[1]);
        return g;
    };
    d.xbetaR = design(P::xbetaR, static_sizes<P>.qR);
    d.xbetaC = design(P::xbetaC, static_sizes<P>.qC);
    d.xbetaY = design(P::xbetaY, static_sizes<P>.nY2);
    d.file_L2 = P::file_L2;
    d.file_L1R = P::file_L1R;
    d.file_L1C = P::file_L1C;
    return layout_of(d);
}

}  // namespace mlfs
