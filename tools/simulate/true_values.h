// The parameter values a data set is drawn from, in the layout of the
// initial-value file.
#pragma once

#include <array>
#include <string>

#include "profile/model_profile.h"

using namespace mlfs;

struct TrueValues {
    std::array<double, d2 * d2> v2{};   // row by row: kind-R coefficients, kind-C, level-2 outcome
    std::array<double, nalpha> alpha{};  // [kind-R fixed][kind-C fixed][XbetaR][XbetaC][X2]
    double sgRR = 1.0;
    double sgCC = 1.0;
};

// The profile's built-in values: a positive-definite v2 with moderate
// correlations, alpha of moderate size, and level-1 variances near 1 (the
// values chosen for each shipped profile, one rule for every other).
TrueValues default_true_values();

// Reads the d2*d2 + nalpha + 2 numbers of `path`; a short or unreadable file
// is fatal.
TrueValues read_true_values(const std::string& path);

// The neutral start: v2 = identity, alpha = 0, sgRR = sgCC = 1.
TrueValues neutral_values();

// Ends the program unless v2 is symmetric and positive definite and both
// variances are positive; returns the lower Cholesky factor of v2.
std::array<double, d2 * d2> check_true_values(const TrueValues& t);

// Writes the values in the initial-value layout: one row of v2 per line,
// then one number per line.
void write_values(const std::string& path, const TrueValues& t);
