// The accelerated loop (MLFS_ACCEL=squarem): SQUAREM cycles with the S3
// step (Varadhan and Roland 2008) on the pass map F, one pass taking
// theta = (alpha, the distinct elements of v2 row by row along the upper
// triangle, sgRR, sgCC) to the new estimates and giving the log-likelihood
// at theta.
//
// A cycle starts from an accepted point p whose pass is done, so L(p) and
// p1 = F(p) are known. A pass at p1 gives p2 = F(p1); with r = p1 - p and
// v = (p2 - p1) - r the step length s = |r| / |v| is clamped to
// [1, step_max], and theta' = p + 2 s r + s^2 v (alpha = -s in the paper's
// sign). s = 1 gives theta' = p2 and needs no further pass. Otherwise a
// theta' outside the parameter space falls back to p2 without a pass; else
// the stabilising pass at theta' gives L(theta') and F(theta'), and the
// cycle accepts F(theta') when L(theta') >= L(p), else falls back to p2. A
// trial pass that meets a matrix that is not positive definite, or a
// log-likelihood that is not finite, falls back too. step_max starts at 1,
// is multiplied by 4 when the step used equals it and divided by 4 (not
// below 1) when a step of that size fails.
//
// The pass at the new accepted point opens the next cycle; the loop stops
// when the log-likelihood rose by at most 1e-6 from the previous accepted
// point, as the default loop stops between consecutive passes. Every pass
// prints its block and counts in the pass number; each cycle adds a line
// with its step and outcome.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cluster/parameter_set.h"
#include "profile/dims.h"

namespace mlfs {

struct AccelCounts {
    int cycles = 0;
    int fallbacks = 0;
    bool handed_over = false;  // ended by hand_over, not by the tolerance
};

// One pass at the estimates in ps, as the default loop runs it. With fatal
// false a matrix that is not positive definite, or a log-likelihood that is
// not finite, makes it return false, having printed only its block.
using PassMap = std::function<bool(bool fatal)>;

// Runs the loop from the start values in ps. At the end ps is as the last
// pass left it, but for logl, which is the log-likelihood at the previous
// accepted point: newlogl - logl is the rise that ended the loop.
// Each cycle's line of the console ("SQUAREM cycle 3: alpha ..., step taken")
// goes to `say`.
using Say = std::function<void(const std::string& line)>;
// The loop ends once the rise is at most `tolerance` (the programs' 1e-6),
// or, after a cycle, when hand_over(rise, the previous cycle's rise; infinity
// after the first) is true.
using HandOver = std::function<bool(double rise, double previous_rise)>;
AccelCounts run_accelerated(const Dims& dm, ParameterSet& ps, const PassMap& pass,
                            const Say& say, double tolerance = 1e-6, const HandOver& hand_over = nullptr);

// Whether a pass may start at theta (alpha, then the distinct elements of
// v2, sgRR and sgCC, each row by row along the upper triangle): every
// number finite, and v2's coefficient block, sgRR, sgCC and v2 pass the
// pivot test of the inversions that open a pass.
bool inside_space(const Dims& dm, const std::vector<double>& theta);

// The line after the report: the mode, the passes, the cycles and the
// fallbacks.
std::string accel_summary(const AccelCounts& counts, int passes);

}  // namespace mlfs
