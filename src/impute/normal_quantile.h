// The standard normal quantile, by Wichura's algorithm AS 241 (PPND16,
// Applied Statistics 37, 1988): three rational approximations of degree 7,
// for |p - 1/2| <= 0.425, for the tails down to exp(-25) and beyond it,
// relative accuracy about 1e-16. The draws of the imputations are its values
// at the generator's uniforms.
#pragma once

namespace mlfs {

// The p-quantile of the standard normal, for 0 < p < 1; -inf at 0, +inf at
// 1, NaN outside [0, 1] or at NaN. Plain double, with no library function but
// std::log, std::sqrt (and fabs) and a fixed order of operations, so the same p
// gives the same bytes everywhere.
double normal_quantile(double p);

}  // namespace mlfs
