/*
 * Speeds up a fixed-point iteration by extrapolating from two successive passes and checking the
 * result with a trial pass. Estimates travel between the matrices of ps and a flat vector theta,
 * in which the step is computed. The pass works on ps in place, so the second pass's state is
 * saved before a trial and put back if the trial is rejected. Each cycle ends with a pass at the
 * accepted point, which supplies both the convergence test and the start of the next cycle, so the
 * order of passes matters.
 */
#include "fit/accelerated_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cluster/theta.h"
#include "fit/run_lines.h"
#include "matrix/fault.h"
#include "matrix/cholesky.h"
#include "matrix/ops.h"

namespace mlfs {

namespace {

// The growth and shrinkage factor of step_max.
constexpr double kStepFactor = 4.0;

// theta: alpha, then the distinct elements of v2, sgRR and sgCC, each row
// by row along the upper triangle (cluster/theta.h).
using Theta = std::vector<double>;

Theta pack(const Dims& dm, Matrix alpha, Matrix v2, Matrix sgRR, Matrix sgCC) {
    // Without kind-C outcomes there is no sgCC block to read, so a null pointer is handed over.
    return pack_theta(dm, alpha[0], v2[0], sgRR[0], dm.C.nY > 0 ? sgCC[0] : nullptr);
}

// The estimates of ps, kept whole while a trial pass overwrites them.
struct Estimates {
    std::vector<double> alpha, v2, sgRR, sgCC;
};

Estimates save(const Dims& dm, const ParameterSet& ps) {
    const size_t nR = static_cast<size_t>(dm.R.nY), nC = static_cast<size_t>(dm.C.nY);
    Estimates e{std::vector<double>(static_cast<size_t>(dm.nalpha)),
                std::vector<double>(static_cast<size_t>(dm.d2) * dm.d2),
                std::vector<double>(ps.sgRR[0], ps.sgRR[0] + nR * nR),
                std::vector<double>(ps.sgCC[0], ps.sgCC[0] + nC * nC)};
    mat_copy(ps.alpha[0], e.alpha.data(), dm.nalpha, 1);
    mat_copy(ps.v2[0], e.v2.data(), dm.d2, dm.d2);
    return e;
}

void restore(const Dims& dm, const Estimates& e, ParameterSet& ps) {
    mat_copy(e.alpha.data(), ps.alpha[0], dm.nalpha, 1);
    mat_copy(e.v2.data(), ps.v2[0], dm.d2, dm.d2);
    std::copy(e.sgRR.begin(), e.sgRR.end(), ps.sgRR[0]);
    std::copy(e.sgCC.begin(), e.sgCC.end(), ps.sgCC[0]);
}

}  // namespace

// The level-2 pattern's sv is v2's last diagonal element, which passes when
// v2 does, and the level-1 ones are sgRR and sgCC. Nothing is printed.
bool inside_space(const Dims& dm, const std::vector<double>& t) {
    const int d2 = dm.d2, qRC = dm.qRC, nR = dm.R.nY, nC = dm.C.nY;
    // Finiteness comes first, so the pivot tests below never work on NaN or infinity.
    for (double x : t)
        if (!std::isfinite(x)) return false;
    const ModelValues m = unpack_theta(dm, t.data());
    std::vector<double> v211(static_cast<size_t>(qRC) * qRC), inv(static_cast<size_t>(d2) * d2);
    // Copies the leading qRC x qRC block out of the d2 x d2 matrix, as the inversion expects its
    // rows to be contiguous.
    for (int i = 0; i < qRC; ++i)
        for (int j = 0; j < qRC; ++j) v211[i * qRC + j] = m.v2[static_cast<size_t>(i * d2 + j)];
    std::vector<double> invR(m.sig[0].size()), invC(m.sig[1].size() + 1);
    // Only the success of each inversion matters; the inverses are discarded, which is why inv can
    // serve both the block and the whole v2.
    return pd_inverse(v211.data(), inv.data(), qRC) != 0 &&
           pd_inverse(m.sig[0].data(), invR.data(), nR) != 0 &&
           (nC == 0 || pd_inverse(m.sig[1].data(), invC.data(), nC) != 0) &&
           pd_inverse(m.v2.data(), inv.data(), d2) != 0;
}

namespace {

// Only taken keeps the trial's result; after the other three, ps is back at p2.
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

AccelCounts run_accelerated(const Dims& dm, ParameterSet& ps, const PassMap& pass,
                            const Say& say, double tolerance, const HandOver& hand_over) {
    const int npar = dm.npar;
    AccelCounts counts;
    double step_max = 1.0, previous_rise = INFINITY;
    pass(true);
    for (;;) {
        // The pass at p is done: its start values are the working values.
        const Theta p = pack(dm, ps.oldalpha, ps.oldv2, ps.oldsgRR, ps.oldsgCC);
        const Theta p1 = pack(dm, ps.alpha, ps.v2, ps.sgRR, ps.sgCC);
        // A pass gives the log-likelihood at its start values, so this belongs to p, not to p1.
        const double Lp = ps.newlogl;
        pass(true);
        const Theta p2 = pack(dm, ps.alpha, ps.v2, ps.sgRR, ps.sgCC);

        Theta r(static_cast<size_t>(npar)), v(static_cast<size_t>(npar));
        double rr = 0.0, vv = 0.0;
        for (int k = 0; k < npar; ++k) {
            r[k] = p1[k] - p[k];
            v[k] = (p2[k] - p1[k]) - r[k];
            rr = rr + r[k] * r[k];
            vv = vv + v[k] * v[k];
        }
        // For one parameter with p = 0, p1 = 1, p2 = 1.5: r = 1, v = -0.5 and s = 2, so t = 0 + 4
        // - 2 = 2, the limit of steps that halve each time. If only v is 0, s is infinite and is
        // cut to step_max.
        double s = std::sqrt(rr) / std::sqrt(vv);
        if (!(s > 1.0)) s = 1.0;  // also when r = v = 0
        else if (s > step_max) s = step_max;

        Outcome outcome = Outcome::taken;  // s = 1: theta' = p2, already in ps
        double L_trial = 0.0;
        if (s > 1.0) {
            Theta t(static_cast<size_t>(npar));
            const double two_s = 2.0 * s, s2 = s * s;
            for (int k = 0; k < npar; ++k) t[k] = (p[k] + two_s * r[k]) + s2 * v[k];
            if (!inside_space(dm, t)) {
                outcome = Outcome::outside;
            } else {
                // The trial pass overwrites the estimates and also logl, newlogl and Dpar, so all
                // of them are kept for a fallback.
                const Estimates at_p2 = save(dm, ps);
                const double logl = ps.logl, newlogl = ps.newlogl, Dpar = ps.Dpar;
                set_estimates(dm, t.data(), ps);
                const bool done = pass(false);
                L_trial = ps.newlogl;
                // The negated comparison also rejects a NaN. The bar is the log-likelihood at p,
                // where the cycle began. On success ps keeps the output of the trial pass, not t
                // itself.
                if (!done || !(L_trial >= Lp)) {
                    // Back to p2, as the pass at p1 left it.
                    outcome = done ? Outcome::lower : Outcome::failed;
                    restore(dm, at_p2, ps);
                    ps.logl = logl;
                    ps.newlogl = newlogl;
                    ps.Dpar = Dpar;
                }
            }
        }
        ++counts.cycles;
        if (outcome == Outcome::taken) {
            // Exact equality works because clamping assigns step_max to s. The first cycle has s =
            // 1 = step_max, so the cap goes to 4; a failure at 16 brings it back to 4, and a
            // shorter step leaves it alone.
            if (s == step_max) step_max = step_max * kStepFactor;
        } else {
            ++counts.fallbacks;
            if (s == step_max) step_max = std::max(1.0, step_max / kStepFactor);
        }
        say(cycle_line(counts.cycles, s, outcome, L_trial, Lp));

        pass(true);  // at the new accepted point
        const double rise = ps.newlogl - Lp;
        // The rise spans the whole cycle, from p to the new point. Written negated so that a NaN
        // ends the loop too.
        if (!(rise > tolerance)) {
            ps.logl = Lp;
            break;
        }
        // Asked only after the tolerance test, so a run that has converged is not marked as handed
        // over.
        if (hand_over && hand_over(rise, previous_rise)) {
            ps.logl = Lp;
            counts.handed_over = true;
            break;
        }
        previous_rise = rise;
    }
    return counts;
}

std::string accel_summary(const AccelCounts& counts, int passes) {
    return squarem_line(passes, counts.cycles, counts.fallbacks);
}

}  // namespace mlfs
