// What every unit of a pass reads: the working values of the pass and the
// quantities that depend on them and on a unit's missingness pattern only
// (the conditional blocks of v2 given the level-2 outcome, the observed
// variances of the level-1 records). They are formed once per pass, with
// the toolkit's own routines, so each is the same double that a unit's
// steps would form for itself.
#pragma once

#include "data/pattern_node.h"
#include "cluster/parameter_set.h"
#include "profile/dims.h"

namespace mlfs {

// The level-2 blocks given the unit's level-2 pattern (observed or missing).
struct Level2Pattern {
    double Om11[Dims::cap_qRC * Dims::cap_qRC];
    double Om11I[Dims::cap_qRC * Dims::cap_qRC];
    double Om12[Dims::cap_qRC];
    double Om21[Dims::cap_qRC];
    double Om22;
    double Om21Om11I[Dims::cap_qRC];  // Om21 * Om11I
    double logdetOm11;      // log det Om11
    bool ok;                // Om11 is positive definite
};

// An observed level-1 record's share of its kind's pattern node.
struct Level1Pattern {
    double V;        // oldsgRR or oldsgCC
    double W;        // its inverse, sgRRI or sgCCI
    double svInv;    // of the observed pattern
    double N;        // svInvFull of the observed pattern
    double VcolSv;   // Vcol * svInv, the first factor of ehat
    double Ve;       // V - V N V, the first part of an observed record's Ve
    double logdet;   // log det sv
};

// Copies, not pointers into the ParameterSet: the threads read them for
// every unit, and the sums of the pass write next to the parameters
// (v2 beside v2I), which would take the cache lines away from the readers.
struct alignas(64) PassConstants {
    double oldalpha[Dims::cap_nalpha];
    double v2I[Dims::cap_d2 * Dims::cap_d2];
    bool v2I_finite;
    double v212[Dims::cap_qRC];
    double v222;
    // The observed level-2 pattern's node (used only by units with nval 1).
    double St2, svInv2, logdet2;
    Level2Pattern observed, missing;
    Level1Pattern R, C;
    double log2pi;  // log(2 pi), as each unit takes it
    // v2I at the rows of the designed entries of Xbeta2's columns:
    // v2I_cols[r * k2 + j] = v2I(r, row of column j).
    double v2I_cols[Dims::cap_d2 * Dims::cap_k2];
};

// Forms the constants from the working values and the refreshed pattern
// lists (update_sv has run). Nothing is printed: a level-2 pattern whose
// Om11 is not positive definite is marked, and the unit that meets it first
// reports it (report_Om11_failure).
void form_pass_constants(const Dims& dm, const ParameterSet& ps, const PatternNode* listL2,
                         const PatternNode* listR, const PatternNode* listC, PassConstants& pc);

// Prints what get_Om prints for a unit of the given pattern whose Om11 is
// not positive definite, and ends the run.
[[noreturn]] void report_Om11_failure(const Dims& dm, const ParameterSet& ps, const PatternNode* listL2,
                                      int nval);

}  // namespace mlfs
