// What a run of a profile left behind and what each number in it means: the
// file names, the dimensions and a name for every parameter (the library's),
// built from a profile's description (or from a profile struct built into
// the program).
#pragma once

#include <string>
#include <vector>

#include "profile/description.h"
#include "profile/parameter_labels.h"
#include "profile/static_dims.h"

namespace mlfs {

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
    // The library's generic names (profile/parameter_labels.h): npar
    // labels in the order of S2I, the d2 names of the rows of v2, and the
    // names of the outcomes of a record of either kind ("R", or "R1",
    // "R2", ...), the rows of sgRR (sgCC).
    std::vector<ParamLabel> params;
    std::vector<std::string> v2_row;
    std::vector<std::string> outcome_R, outcome_C;
};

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
