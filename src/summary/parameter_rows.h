// The rows of the summary: every free parameter with its estimate, standard
// error, z and 95% Wald interval; and v2 as standard deviations and
// correlations.
#pragma once

#include <string>
#include <vector>

#include "summary/run_layout.h"
#include "summary/run_values.h"
#include "update/boundary_check.h"

namespace mlfs {

struct ParamRow {
    std::string name, block;
    int position;     // row and column of S2I
    double estimate;
    double se;        // sqrt of the chosen covariance at [position][position]; NaN (NA) when <= 0
    double z;         // estimate / se, NaN without se
    double lower, upper;  // estimate -/+ z_975 * se, NaN without se
};

// npar rows in the order of S2I: alpha, the distinct elements of v2 in the
// order of the index map ((0,0), (0,1), ..., (0,d2-1), (1,1), ...), then
// those of sgRR and of sgCC in the same order. The matrices are read from
// their upper triangles.
std::vector<ParamRow> parameter_rows(const RunLayout& L, const RunValues& v);

// Position of the distinct element (i, j), i <= j, of a symmetric n x n
// matrix in the index map: i*n - i*(i-1)/2 + (j - i).
int v2_index(int i, int j, int n);

// A covariance matrix as standard deviations and correlations.
struct V2Scale {
    std::vector<double> sd;   // n standard deviations; NaN for a variance <= 0
    std::vector<double> cor;  // n x n correlations; NaN where an sd is NaN
};

// The n x n covariance m (upper triangle) as standard deviations and
// correlations.
V2Scale covariance_scale(const std::vector<double>& m, int n);
// v2 (upper triangle) as standard deviations and correlations.
V2Scale v2_scale(const RunLayout& L, const RunValues& v);

}  // namespace mlfs
