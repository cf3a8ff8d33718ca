// The names of the parameters of a model, in the order of S2I, with the
// block of the parameter vector each belongs to; and the names of the rows
// of v2 and of the level-1 covariances. One scheme for the summary program
// and the front ends: generic names from the counts, or the caller's names
// of the columns in their place.
//
// The generic names (as mlfs_summary prints them), in the first model:
//   "R fixed d1"            fixed coefficient of d-covariate 1 of kind R
//   "R intercept ~ 1"       the mean of a unit's kind-R intercept: its
//   "R slope z1 ~ w2"       weight on 1, or a z1-slope's weight on w2
//   "Y2 ~ w1"               the level-2 outcome's mean, its weight on w1
//   "var(R intercept)", "cov(R intercept, R slope z1)"   v2
//   "var(R level-1 error)"  sgRR (and sgCC for kind C)
// With several outcomes in a kind, each outcome is numbered: "R1 fixed d1",
// "R2 intercept ~ 1", "cov(R1, R2 level-1 errors)"; the level-2 outcomes
// with an underscore, as their name ends in a digit: "Y2_1 ~ 1",
// "var(Y2_2)". With one kind of record (nYC 0) there is no kind-C name.
//
// With the caller's names (ColumnNames), each generic piece is replaced by
// the name of its column where one is given (else it stays generic):
//   d<k> by the d-covariate's name     "R fixed girl"
//   z<r> by the z-covariate's name     "R slope ses ~ size"
//   w<c> by the level-2 covariate's    "R intercept ~ size"
//   an outcome's number, in a kind (or the level-2 outcomes) with several,
//   by its name in brackets            "R[read] intercept ~ 1",
//                                      "cov(R[read], R[math] level-1 errors)",
//                                      "Y2[score] ~ 1", "var(Y2[score])"
// A kind with one outcome, and one level-2 outcome, keep their generic
// names "R", "C" and "Y2", named or not; the constant stays "1".
#pragma once

#include <string>
#include <vector>

#include "profile/column_names.h"
#include "profile/shape.h"

namespace mlfs {

struct ParamLabel {
    std::string name;   // what the element is, e.g. "R slope z1 ~ w1"
    std::string block;  // the block of the parameter vector it belongs to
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

struct ParameterLabels {
    // npar labels in the order of S2I: alpha (the fixed coefficients of
    // kind R, outcome-major, then of kind C; the terms of the means of the
    // kind-R unit coefficients, the kind-C ones and the level-2 outcomes, in
    // the order of their designs), then the distinct elements of v2, sgRR
    // and sgCC, each row by row along its upper triangle.
    std::vector<ParamLabel> param;
    std::vector<std::string> v2_row;  // d2 names of the rows (and columns) of v2
    // The names of the outcomes of a record of each kind (nYR and nYC of
    // them): the rows of sgRR and sgCC.
    std::vector<std::string> outcome_R, outcome_C;
};

// The labels of a model of shape `s`, in the caller's names `names` where
// given (the default: the generic names).
ParameterLabels parameter_labels(const Shape& s, const ColumnNames& names = {});

}  // namespace mlfs
