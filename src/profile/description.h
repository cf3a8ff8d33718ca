// A profile description file, read at run time (by mlfs_summary) with the
// rules and messages that cmake/profiles.cmake applies when it builds a
// profile's program: one `key = value` per line, `#` starts a comment, blank
// lines are ignored.
#pragma once

#include <string>
#include <vector>

#include "profile/model_sizes.h"

namespace mlfs {

// The level-2 design of a block of coefficients: for each coefficient (or
// level-2 outcome), in order, the elements of X2 = (1, w1, ..., wnW2) that
// its mean takes (0 the constant, c the covariate wc), one column of the
// design and one element of alpha each, in the order given.
using Level2Design = std::vector<std::vector<int>>;

// The largest counts a description may give (as in cmake/profiles.cmake).
inline constexpr int kMaxW2 = 20;  // level-2 covariates
inline constexpr int kMaxZ = 8;    // z-covariates of a kind
inline constexpr int kMaxD = 50;   // d-covariates of a kind
inline constexpr int kMaxY = 4;    // outcomes of a unit or of a record

// The counts (nW2, ..., nYC) are those of ModelCounts.
struct ProfileDescription : ModelCounts {
    std::string name;
    // From the keys xbetaR, xbetaC and xbetaY, or without them the layouts:
    // xbetaR_layout `full` (every coefficient on all of X2) or
    // `first_five_and_constant` (the intercept on 1, w1..w4, the slope of z1
    // on the constant); kind C and the level-2 outcomes on all of X2. With
    // several outcomes per record a kind's coefficients are outcome-major:
    // outcome 1's intercept and z-slopes, then outcome 2's.
    Level2Design xbetaR, xbetaC, xbetaY;
    std::string file_L2, file_L1R, file_L1C;  // defaults <name>L2.dat, ...
};

// Every coefficient of a block of q coefficients on all p2 elements of X2.
Level2Design full_design(int q, int p2);

// Parses `text`, the content of the description `file` (the name used in
// messages). Fails (FaultKind::description, the message "<file>:<line>:
// <what is wrong>", or "<file>: <what is wrong>" when no line is at fault,
// as a missing key) on an unknown or repeated key, a
// missing key, a value that is not a whole number in its range, a layout
// that does not fit the dimensions, a name that is not a plain identifier,
// a file name that is not plain or that is also another file of the run.
ProfileDescription parse_profile_description(const std::string& file, const std::string& text);

// Reads and parses the description `file`.
ProfileDescription read_profile_description(const std::string& file);

}  // namespace mlfs
