// What every unit of a general pass reads (a shape of several outcomes, no
// level-2 outcome, or one kind of record): the working values of the pass
// and, for each missingness pattern of the units' outcomes and of each
// kind's records that the data hold, the conditional blocks that depend on
// the pattern only. A pattern is a mask of the observed outcomes, bit k for
// outcome k. Every matrix is row-major at the model's own sizes.
#pragma once

#include <string>
#include <vector>

#include "cluster/parameter_set.h"
#include "data/unit_store.h"
#include "profile/dims.h"

namespace mlfs {

// The observed positions of a mask of m outcomes.
struct ObservedSet {
    int n = 0;
    int at[8] = {};
};
ObservedSet observed_set(unsigned mask, int m);

// A unit's level-2 outcomes observed as in `mask`: the prior of its
// coefficients b given them, N(mub, Om11), and of its level-2 residuals e2.
struct GeneralLevel2 {
    bool present = false;  // some unit has this mask
    ObservedSet o;
    std::vector<double> T;      // nY2 x nval: the columns of v222_oo^-1 placed at the observed rows
    std::vector<double> svInv;  // nval x nval: v222_oo^-1
    double logdet_oo = 0.0;     // log det v222_oo
    std::vector<double> Om11, Om11I;  // qRC x qRC
    std::vector<double> Om12;         // qRC x nY2: zero in the observed columns
    std::vector<double> Om22;         // nY2 x nY2: zero in the observed rows and columns
    std::vector<double> Om21Om11I;    // nY2 x qRC
    std::vector<double> H;            // qRC x nY2: Om11I Om12
    double logdetOm11 = 0.0;
    bool ok = true;                   // Om11 is positive definite
};

// A record of a kind whose outcomes are observed as in `mask` (not 0).
struct GeneralLevel1 {
    bool present = false;
    ObservedSet o;
    std::vector<double> A;    // nval x nval: Sig_oo^-1
    double logdet = 0.0;      // log det Sig_oo
    std::vector<double> K;    // nY x nval: Sig_.o Sig_oo^-1, the rows of the observed outcomes exact unit rows
    std::vector<double> Ve0;  // nY x nY: Sig - K Sig_o., zero in the observed rows and columns
};

struct GeneralConstants {
    std::vector<double> alpha;  // nalpha
    std::vector<double> v2I;    // d2 x d2
    std::vector<double> v212;   // qRC x nY2
    std::vector<double> v222;   // nY2 x nY2
    std::vector<double> Sig[2], SigI[2];  // nY x nY of each kind
    std::vector<GeneralLevel2> L2;        // by mask, 2^nY2
    std::vector<GeneralLevel1> L1[2];     // by mask, 2^nY of the kind
    double log2pi = 0.0;
};

// Forms the constants from the working values of ps (oldv2, v2I, oldalpha,
// oldsgRR and sgRRI, oldsgCC and sgCCI) for the patterns that `store`
// holds. A level-2 pattern whose Om11 is not positive definite is marked;
// the unit that meets it reports it (general_Om11_failure).
void form_general_constants(const Dims& dm, const ParameterSet& ps, const UnitStore& store,
                            GeneralConstants& gc);

// The message of a unit whose pattern's Om11 is not positive definite.
std::string general_Om11_failure(const Dims& dm, const GeneralConstants& gc, unsigned mask2);

}  // namespace mlfs
