#include "fit/accelerated_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "matrix/fault.h"
#include "matrix/cholesky.h"
#include "matrix/ops.h"
#include "profile/model_profile.h"

namespace {

constexpr int kV2Distinct = d2 * (d2 + 1) / 2;
static_assert(npar == nalpha + kV2Distinct + 2, "theta is alpha, v2's distinct elements, sgRR, sgCC");

// The growth and shrinkage factor of step_max.
constexpr double kStepFactor = 4.0;

using Theta = std::array<double, npar>;

Theta pack(Matrix alpha, Matrix v2, Matrix sgRR, Matrix sgCC) {
    Theta t{};
    int k = 0;
    for (int i = 0; i < nalpha; ++i) t[k++] = alpha[i][0];
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) t[k++] = v2[i][j];
    t[k++] = sgRR[0][0];
    t[k] = sgCC[0][0];
    return t;
}

// v2 (d2 x d2, row-major) filled symmetrically from theta's distinct elements.
void v2_of(const Theta& t, double* v2) {
    int k = nalpha;
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) v2[i * d2 + j] = v2[j * d2 + i] = t[k++];
}

void set_estimates(const Theta& t, ParameterSet& ps) {
    for (int i = 0; i < nalpha; ++i) ps.alpha[i][0] = t[i];
    v2_of(t, ps.v2[0]);
    ps.sgRR[0][0] = t[npar - 2];
    ps.sgCC[0][0] = t[npar - 1];
}

// The estimates of ps, kept whole while a trial pass overwrites them.
struct Estimates {
    std::array<double, nalpha> alpha;
    std::array<double, d2 * d2> v2;
    double sgRR, sgCC;
};

Estimates save(const ParameterSet& ps) {
    Estimates e{};
    mat_copy(ps.alpha[0], e.alpha.data(), nalpha, 1);
    mat_copy(ps.v2[0], e.v2.data(), d2, d2);
    e.sgRR = ps.sgRR[0][0];
    e.sgCC = ps.sgCC[0][0];
    return e;
}

void restore(const Estimates& e, ParameterSet& ps) {
    mat_copy(e.alpha.data(), ps.alpha[0], nalpha, 1);
    mat_copy(e.v2.data(), ps.v2[0], d2, d2);
    ps.sgRR[0][0] = e.sgRR;
    ps.sgCC[0][0] = e.sgCC;
}

// Whether a pass may start at t: every number finite, and v211, sgRR, sgCC
// and v2 pass the pivot test of the inversions that open a pass. The
// level-2 pattern's sv is v2's last diagonal element, which passes when v2
// does, and the level-1 ones are sgRR and sgCC. Nothing is printed.
bool inside_space(const Theta& t) {
    for (double x : t)
        if (!std::isfinite(x)) return false;
    double v2[d2 * d2], v211[qRC * qRC], inv[d2 * d2];
    v2_of(t, v2);
    for (int i = 0; i < qRC; ++i)
        for (int j = 0; j < qRC; ++j) v211[i * qRC + j] = v2[i * d2 + j];
    return pd_inverse(v211, inv, qRC) != 0 && pd_inverse(&t[npar - 2], inv, 1) != 0 &&
           pd_inverse(&t[npar - 1], inv, 1) != 0 && pd_inverse(v2, inv, d2) != 0;
}

enum class Outcome { taken, outside, lower, failed };

std::string cycle_line(int cycle, double s, Outcome outcome, double L_trial, double L_start) {
    std::string line = format_message("\nSQUAREM cycle %d: alpha %.6f, ", cycle, -s);
    switch (outcome) {
        case Outcome::taken: line += "step taken\n"; break;
        case Outcome::outside: line += "fell back: the step leaves the parameter space\n"; break;
        case Outcome::lower:
            line += format_message("fell back: log-likelihood at the step %f is below %f\n",
                                   L_trial, L_start);
            break;
        case Outcome::failed: line += "fell back: the pass at the step failed\n"; break;
    }
    return line;
}

}  // namespace

AccelCounts run_accelerated(ParameterSet& ps, const PassMap& pass, const Say& say) {
    AccelCounts counts;
    double step_max = 1.0;
    pass(true);
    for (;;) {
        // The pass at p is done: its start values are the working values.
        const Theta p = pack(ps.oldalpha, ps.oldv2, ps.oldsgRR, ps.oldsgCC);
        const Theta p1 = pack(ps.alpha, ps.v2, ps.sgRR, ps.sgCC);
        const double Lp = ps.newlogl;
        pass(true);
        const Theta p2 = pack(ps.alpha, ps.v2, ps.sgRR, ps.sgCC);

        Theta r{}, v{};
        double rr = 0.0, vv = 0.0;
        for (int k = 0; k < npar; ++k) {
            r[k] = p1[k] - p[k];
            v[k] = (p2[k] - p1[k]) - r[k];
            rr = rr + r[k] * r[k];
            vv = vv + v[k] * v[k];
        }
        double s = std::sqrt(rr) / std::sqrt(vv);
        if (!(s > 1.0)) s = 1.0;  // also when r = v = 0
        else if (s > step_max) s = step_max;

        Outcome outcome = Outcome::taken;  // s = 1: theta' = p2, already in ps
        double L_trial = 0.0;
        if (s > 1.0) {
            Theta t{};
            const double two_s = 2.0 * s, s2 = s * s;
            for (int k = 0; k < npar; ++k) t[k] = (p[k] + two_s * r[k]) + s2 * v[k];
            if (!inside_space(t)) {
                outcome = Outcome::outside;
            } else {
                const Estimates at_p2 = save(ps);
                const double logl = ps.logl, newlogl = ps.newlogl, Dpar = ps.Dpar;
                set_estimates(t, ps);
                const bool done = pass(false);
                L_trial = ps.newlogl;
                if (!done || !(L_trial >= Lp)) {
                    // Back to p2, as the pass at p1 left it.
                    outcome = done ? Outcome::lower : Outcome::failed;
                    restore(at_p2, ps);
                    ps.logl = logl;
                    ps.newlogl = newlogl;
                    ps.Dpar = Dpar;
                }
            }
        }
        ++counts.cycles;
        if (outcome == Outcome::taken) {
            if (s == step_max) step_max = step_max * kStepFactor;
        } else {
            ++counts.fallbacks;
            if (s == step_max) step_max = std::max(1.0, step_max / kStepFactor);
        }
        say(cycle_line(counts.cycles, s, outcome, L_trial, Lp));

        pass(true);  // at the new accepted point
        if (!(ps.newlogl - Lp > 1e-6)) {
            ps.logl = Lp;
            break;
        }
    }
    return counts;
}

std::string accel_summary(const AccelCounts& counts, int passes) {
    return format_message("\nMLFS_ACCEL=squarem: %d passes, %d cycles, %d fallbacks\n", passes,
                          counts.cycles, counts.fallbacks);
}
