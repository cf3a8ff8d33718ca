// What the draws of every unit read under one set of parameters: for each
// pattern of observed level-2 outcomes, the conditional normals of the
// unit vector u = (b, e2) ~ N(0, v2) that the draws take, and for each
// pattern of a kind's records, the normal of the missing errors given the
// observed ones. Only the patterns the data hold are formed.
#pragma once

#include <vector>

#include "data/unit_store.h"
#include "impute/outcome_cells.h"
#include "cluster/theta.h"
#include "profile/dims.h"

namespace mlfs {

// Units whose level-2 outcomes are observed as in one mask, o observed and
// m missing (positions among the nY2 outcomes).
struct Level2Draw {
    bool present = false;
    OutcomeSplit s;
    // b given e2_o: N(Om11 F e2_o, Om11); the draw needs Om11I and F.
    std::vector<double> Om11I;  // qRC x qRC
    std::vector<double> F;      // qRC x no: Om11I v2_bo (v2_oo)^-1
    // e2_m given b and e2_o: N(G (b, e2_o), Lm Lm').
    std::vector<double> G;      // nm x (qRC + no)
    std::vector<double> Lm;     // nm x nm, lower
};

// Records of a kind observed as in one mask: e_m given e_o is
// N(K e_o, Lm Lm').
struct Level1Draw {
    bool present = false;
    OutcomeSplit s;
    std::vector<double> A;   // no x no: Sig_oo^-1
    std::vector<double> K;   // nm x no: Sig_mo Sig_oo^-1
    std::vector<double> Lm;  // nm x nm, lower
};

struct DrawConstants {
    ModelValues par;
    std::vector<Level2Draw> L2;     // by mask, 2^nY2
    std::vector<Level1Draw> L1[2];  // by mask, 2^nY of the kind
};

// The masks of observed outcomes that the units and each kind's records
// of a store hold, each once, in increasing order.
struct PresentPatterns {
    std::vector<unsigned> L2, L1[2];
};
PresentPatterns present_patterns(const Dims& dm, const UnitStore& store);

// The constants under `par` for the patterns present. Fails (numeric,
// "<which covariance> is not positive definite") when one is not.
void form_draw_constants(const Dims& dm, const PresentPatterns& present,
                         const ModelValues& par, DrawConstants& dc);

}  // namespace mlfs
