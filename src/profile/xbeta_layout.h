// How a profile lays out the kind-R level-2 design `XbetaR` from the
// covariate row X2 = (1, w1, ..., wnW2).
#pragma once

enum class XbetaRLayout {
    kronecker,                // I(qR) (x) X2: every coefficient takes all of X2
    first_five_and_constant,  // row 0: X2[0..4], row 1: a single 1 in the last column
};
