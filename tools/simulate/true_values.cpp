#include "simulate/true_values.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cluster/cholesky_scale.h"
#include "matrix/cholesky.h"
#include "simulate/fail.h"
#include "simulate/text_out.h"

using namespace mlfs;

namespace {

// The built-in values of the two shipped profiles, kept as they were chosen
// for them; every other profile gets values from one rule (below).
struct Preset {
    const char* name;
    std::vector<double> v2;  // d2 x d2
    std::vector<double> alpha;
    double sgRR, sgCC;
};

const Preset kPresets[] = {
    // sim. Rows and columns: kind-R intercept and slope, kind-C intercept and
    // slope, level-2 outcome.
    {"sim",
     {
         1.00, 0.20, 0.30, 0.10, 0.25,
         0.20, 0.50, 0.10, 0.05, 0.10,
         0.30, 0.10, 0.80, 0.15, 0.20,
         0.10, 0.05, 0.15, 0.40, 0.10,
         0.25, 0.10, 0.20, 0.10, 1.00,
     },
     {
         0.5,                    // d1 of kind R
         -0.4,                   // d1 of kind C
         1.0, 0.5, 0.3, -0.2,    // XbetaR: intercept (1, w1), slope (1, w1)
         2.0, -0.3, -0.5, 0.4,   // XbetaC: intercept (1, w1), slope (1, w1)
         1.5, 0.6,               // X2: level-2 outcome (1, w1)
     },
     1.0, 0.8},
    // L1Cw8Rw1R2A. Rows and columns: kind-R intercept and slope, kind-C
    // intercept and three slopes, level-2 outcome.
    {"L1Cw8Rw1R2A",
     {
         1.00, 0.15, 0.20, 0.05, 0.00, 0.05, 0.30,
         0.15, 0.50, 0.05, 0.05, 0.05, 0.00, 0.10,
         0.20, 0.05, 0.90, 0.10, 0.05, 0.05, 0.20,
         0.05, 0.05, 0.10, 0.40, 0.05, 0.00, 0.05,
         0.00, 0.05, 0.05, 0.05, 0.40, 0.05, 0.05,
         0.05, 0.00, 0.05, 0.00, 0.05, 0.30, 0.05,
         0.30, 0.10, 0.20, 0.05, 0.05, 0.05, 1.00,
     },
     {
         0.5, -0.3, 0.2, 0.4, -0.1,                      // d1..d5 of kind R
         0.3, -0.2, 0.1, 0.25, -0.15, 0.05, 0.2, -0.35,  // d1..d8 of kind C
         1.0, 0.3, -0.2, 0.1, 0.15,                      // XbetaR: intercept (1, w1..w4)
         0.5,                                            // XbetaR: slope (constant)
         2.0, 0.2, -0.1, 0.15, 0.0, 0.1, -0.05, 0.2,     // XbetaC: intercept (1, w1..w7)
         -0.5, 0.1, 0.05, -0.1, 0.2, 0.0, 0.1, -0.15,    // XbetaC: slope of z1
         0.3, -0.2, 0.1, 0.05, -0.1, 0.15, 0.0, 0.05,    // XbetaC: slope of z2
         0.4, 0.05, -0.15, 0.1, 0.05, -0.05, 0.2, 0.0,   // XbetaC: slope of z3
         1.5, 0.4, -0.3, 0.2, 0.1, -0.2, 0.3, 0.05,      // X2: level-2 outcome (1, w1..w7)
     },
     1.0, 0.6},
};

// The rule for any other profile: v2 with variance 1 for the intercepts and
// the level-2 outcome, 0.5 for the slopes, and correlation 0.2 between any
// two elements (positive definite for every order); alpha cycling through
// moderate values of both signs; sgRR = 1, sgCC = 0.8.
TrueValues rule_values() {
    TrueValues t;
    std::vector<double> var(d2, 0.5);
    var[0] = 1.0;
    var[qR] = 1.0;
    var[d2 - 1] = 1.0;
    for (int i = 0; i < d2; ++i)
        for (int j = 0; j < d2; ++j)
            t.v2[i * d2 + j] = i == j ? var[i] : 0.2 * std::sqrt(var[i] * var[j]);
    const double cycle[] = {0.5, -0.3, 0.2, 0.4, -0.2, 0.3, -0.4};
    for (int k = 0; k < nalpha; ++k) t.alpha[k] = cycle[k % 7];
    t.sgRR = 1.0;
    t.sgCC = 0.8;
    return t;
}

}  // namespace

TrueValues default_true_values() {
    for (const Preset& p : kPresets) {
        if (std::string(p.name) != ModelProfile::name) continue;
        if (p.v2.size() != size_t(d2 * d2) || p.alpha.size() != size_t(nalpha)) break;
        TrueValues t;
        for (int i = 0; i < d2 * d2; ++i) t.v2[i] = p.v2[i];
        for (int i = 0; i < nalpha; ++i) t.alpha[i] = p.alpha[i];
        t.sgRR = p.sgRR;
        t.sgCC = p.sgCC;
        return t;
    }
    return rule_values();
}

TrueValues neutral_values() {
    TrueValues t;
    for (int i = 0; i < d2; ++i) t.v2[i * d2 + i] = 1.0;
    t.sgRR = 1.0;
    t.sgCC = 1.0;
    return t;
}

TrueValues read_true_values(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) fail("cannot open the true values " + path);
    TrueValues t;
    int got = 0;
    auto read = [&](double& x) {
        if (std::fscanf(f, "%lf", &x) == 1) ++got;
    };
    for (double& x : t.v2) read(x);
    for (double& x : t.alpha) read(x);
    read(t.sgRR);
    read(t.sgCC);
    std::fclose(f);
    constexpr int want = d2 * d2 + nalpha + 2;
    if (got != want)
        fail("true values " + path + ": read " + std::to_string(got) + " numbers, need " +
             std::to_string(want));
    return t;
}

std::array<double, d2 * d2> check_true_values(const TrueValues& t) {
    for (int i = 0; i < d2; ++i)
        for (int j = 0; j < i; ++j)
            if (t.v2[i * d2 + j] != t.v2[j * d2 + i]) fail("true v2 is not symmetric");
    std::array<double, d2 * d2> L{};
    if (chol(t.v2.data(), L.data(), d2) >= 0) {
        // A singular v2 (coefficients that move together exactly) draws from
        // its semi-definite factor, whose columns at zero pivots are zero.
        std::vector<double> vech, phi(static_cast<size_t>(d2 * (d2 + 1) / 2));
        for (int i = 0; i < d2; ++i)
            for (int j = i; j < d2; ++j) vech.push_back(t.v2[i * d2 + j]);
        if (factor_of_matrix(vech.data(), d2, phi.data()) >= 0) fail("true v2 is not positive semi-definite");
        L.fill(0.0);
        for (int i = 0; i < d2; ++i)
            for (int j = i; j < d2; ++j) L[j * d2 + i] = phi[static_cast<size_t>(vech_index(i, j, d2))];
    }
    if (!(t.sgRR > 0.0) || !(t.sgCC > 0.0)) fail("true sgRR and sgCC must be positive");
    return L;
}

void write_values(const std::string& path, const TrueValues& t) {
    TextOut out(path);
    for (int i = 0; i < d2; ++i) {
        for (int j = 0; j < d2; ++j) {
            if (j > 0) out.space();
            out.exact(t.v2[i * d2 + j]);
        }
        out.newline();
    }
    for (double a : t.alpha) {
        out.exact(a);
        out.newline();
    }
    out.exact(t.sgRR);
    out.newline();
    out.exact(t.sgCC);
    out.newline();
    out.close();
}
