// Drawing a data set from the model and writing the profile's three data
// files.
#pragma once

#include <array>
#include <string>

#include "simulate/options.h"
#include "simulate/random_draws.h"
#include "simulate/true_values.h"

using namespace mlfs;

// Counts of what was written, for the summary line.
struct DrawCounts {
    long units = 0, records_R = 0, records_C = 0;
    long missing_2 = 0, missing_R = 0, missing_C = 0;
};

// Draws the level-2 units and both kinds of records from `t` (L: lower
// Cholesky factor of t.v2) and writes the three data files into `folder`.
DrawCounts draw_data(const SimOptions& o, const TrueValues& t,
                     const std::array<double, d2 * d2>& L, RandomDraws& rng,
                     const std::string& folder);
