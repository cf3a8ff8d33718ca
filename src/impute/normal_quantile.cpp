#include "impute/normal_quantile.h"

#include <cmath>
#include <limits>

namespace mlfs {

// The coefficients as the paper prints them. Its hash sums (the sums of the
// coefficients' mantissas, for checking the transcription) hold for these:
// a and b 55.88319 28806 14901 4439, c and d 49.33206 50330 16102 89036,
// e and f 47.52583 31754 92896 71629. Each rational function is evaluated by
// Horner's rule from the highest coefficient down, as the paper writes it;
// the denominators' constant terms are 1.

double normal_quantile(double p) {
    if (!(p >= 0.0 && p <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
    if (p == 0.0) return -std::numeric_limits<double>::infinity();
    if (p == 1.0) return std::numeric_limits<double>::infinity();

    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        // The centre: q times a rational function of r = 0.425^2 - q^2,
        // formed as (q * numerator) / denominator.
        const double r = 0.180625 - q * q;
        const double num = ((((((2509.0809287301226727 * r + 33430.575583588128105) * r +
                                67265.770927008700853) * r + 45921.953931549871457) * r +
                              13731.693765509461125) * r + 1971.5909503065514427) * r +
                            133.14166789178437745) * r + 3.387132872796366608;
        const double den = ((((((5226.495278852854561 * r + 28729.085735721942674) * r +
                                39307.89580009271061) * r + 21213.794301586595867) * r +
                              5394.1960214247511077) * r + 687.1870074920579083) * r +
                            42.313330701600911252) * r + 1.0;
        return q * num / den;
    }

    // The tails: a rational function of r = sqrt(-log(min(p, 1 - p))), for
    // r <= 5 (min(p, 1 - p) >= exp(-25)) and beyond; 1 - p is exact here.
    double r = q < 0.0 ? p : 1.0 - p;
    r = std::sqrt(-std::log(r));
    double num, den;
    if (r <= 5.0) {
        r = r - 1.6;
        num = ((((((7.7454501427834140764e-4 * r + 0.0227238449892691845833) * r +
                   0.24178072517745061177) * r + 1.27045825245236838258) * r +
                 3.64784832476320460504) * r + 5.7694972214606914055) * r +
               4.6303378461565452959) * r + 1.42343711074968357734;
        den = ((((((1.05075007164441684324e-9 * r + 5.475938084995344946e-4) * r +
                   0.0151986665636164571966) * r + 0.14810397642748007459) * r +
                 0.68976733498510000455) * r + 1.6763848301838038494) * r +
               2.05319162663775882187) * r + 1.0;
    } else {
        r = r - 5.0;
        num = ((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r +
                   0.0012426609473880784386) * r + 0.026532189526576123093) * r +
                 0.29656057182850489123) * r + 1.7848265399172913358) * r +
               5.4637849111641143699) * r + 6.6579046435011037772;
        den = ((((((2.04426310338993978564e-15 * r + 1.4215117583164458887e-7) * r +
                   1.8463183175100546818e-5) * r + 7.868691311456132591e-4) * r +
                 0.0148753612908506148525) * r + 0.13692988092273580531) * r +
               0.59983220655588793769) * r + 1.0;
    }
    const double value = num / den;
    return q < 0.0 ? -value : value;
}

}  // namespace mlfs
