#include "fit/newton_loop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "cluster/cholesky_scale.h"
#include "cluster/theta.h"
#include "data/outcome_masks.h"
#include "fit/loglik_sums.h"
#include "fit/reml_sums.h"
#include "fit/run_lines.h"
#include "matrix/fault.h"
#include "update/new_estimates.h"

namespace mlfs {

namespace {

// The size of a step, as param_change measures a pass's: the squared
// changes of sgRR, sgCC, v2 and then alpha, each block in theta's order.
double step_size(const Dims& dm, const std::vector<double>& a, const std::vector<double>& b) {
    const int nalpha = dm.nalpha, nv2 = dm.nv2, nR = dm.nsR, nC = dm.nsC;
    auto sq = [&](int from, int n) {
        double s = 0.0;
        for (int k = from; k < from + n; ++k) {
            const double d = a[static_cast<size_t>(k)] - b[static_cast<size_t>(k)];
            s = s + d * d;
        }
        return s;
    };
    double s = sq(nalpha + nv2, nR) + 0.0;
    s = s + sq(nalpha + nv2 + nR, nC);
    s = s + sq(nalpha, nv2);
    return std::sqrt(s + sq(0, nalpha));
}

// Whether the covariances cov (theta's after alpha) are positive
// semi-definite.
bool semi_definite(const Dims& dm, const double* cov) {
    const int n[3] = {dm.d2, dm.R.nY, dm.C.nY};
    const double* at = cov;
    std::vector<double> phi;
    for (int b = 0; b < 3; ++b) {
        const int m = n[b] * (n[b] + 1) / 2;
        phi.assign(static_cast<size_t>(m) + 1, 0.0);
        if (m > 0 && factor_of_matrix(at, n[b], phi.data()) >= 0) return false;
        at += m;
    }
    return true;
}

// The rank of v2 of theta, by the rule of cluster/cholesky_scale.h.
int v2_rank_of_theta(const Dims& dm, const double* theta) { return covariance_rank(theta + dm.nalpha, dm.d2); }

// bounded (npar) = theta with v2 replaced by the singular matrix next to it
// whose rank is v2's by the rank tolerance. Returns whether that moved v2:
// the rank is below that of v2's exact zero pivots (factor_of_matrix's
// rule: rounding), where v2 stays as it is.
bool bound_v2(const Dims& dm, const std::vector<double>& theta, std::vector<double>& bounded) {
    const int m = dm.nv2;
    std::vector<double> exact(static_cast<size_t>(m)), near(static_cast<size_t>(m));
    if (factor_of_matrix(theta.data() + dm.nalpha, dm.d2, exact.data()) >= 0) return false;
    const int rank = near_at_rank(theta.data() + dm.nalpha, dm.d2, near.data());
    int exact_rank = 0;
    for (int k = 0; k < dm.d2; ++k)
        if (exact[static_cast<size_t>(vech_index(k, k, dm.d2))] != 0.0) ++exact_rank;
    if (rank < 0 || rank >= exact_rank) return false;
    bounded = theta;
    std::copy(near.begin(), near.end(), bounded.begin() + dm.nalpha);
    return true;
}

}  // namespace

NewtonCounts run_newton(FitState& fit, const PassMap& pass, const Say& say,
                        const std::function<void()>& block, double tolerance) {
    const Dims& dm = fit.dm;
    ParameterSet& ps = fit.ps;
    const int npar = dm.npar;
    const ThetaLayout layout = theta_layout(dm);
    NewtonCounts counts;
    // The work of an evaluation, and the largest unit in observed values.
    double work = 0.0;
    for (size_t u = 0; u < fit.store.units.size(); ++u) {
        const UnitData& unit = fit.store.units[u];
        int n = std::popcount(unit_mask(dm, fit.store, u));
        for (int t = 0; t < 2; ++t) {
            const int first = t == 0 ? unit.firstR : unit.firstC;
            const int nval = t == 0 ? unit.n1Rval : unit.n1Cval;
            for (int r = 0; r < nval; ++r)
                n += std::popcount(record_mask(dm, fit.store, t, static_cast<size_t>(first + r), unit, r));
        }
        work = work + static_cast<double>(n) * n * n;
        if (n > counts.largest_values) {
            counts.largest_values = n;
            counts.largest_unit = unit.id;
        }
    }
    if (work > newton_most_work && fit.reml)
        fail(FaultKind::input,
             format_message("\nREML needs the Newton finish, but the units' dense covariances are too large for "
                            "Newton steps (level-2 unit %d has %d observed values): fit by ML instead!\n",
                            counts.largest_unit, counts.largest_values));
    if (work > newton_most_work) {
        counts.skipped = true;
        counts.warm = run_accelerated(dm, ps, pass, say, tolerance);
        counts.warm_passes = fit.iter;
        counts.v2_rank = v2_rank_of_theta(dm, estimates_theta(dm, ps).data());
        for (int k = 0; k < npar; ++k)
            counts.projected_gradient = std::fmax(counts.projected_gradient, std::fabs(ps.score[k][0]));
        say(format_message("\nNewton finish skipped: the units' dense covariances are too large for Newton "
                           "steps (level-2 unit %d has %d observed values); the cycles ran to their end\n",
                           counts.largest_unit, counts.largest_values));
        return counts;
    }
    // Newton's steps take over from a cycle whose rise is below the switch
    // point and at least crawl_ratio of the cycle's before: the cycles crawl.
    counts.warm = run_accelerated(dm, ps, pass, say, tolerance, [](double rise, double before) {
        return rise < newton_switch && rise > crawl_ratio * before;
    });
    counts.warm_passes = fit.iter;
    if (fit.reml)
        say(format_message("\nREML Newton finish after pass %d, from the passes' estimates\n", fit.iter));
    else if (counts.warm.handed_over)
        say(format_message("\nNewton finish after pass %d: the rise %g is below the switch point %g\n",
                           fit.iter, ps.newlogl - ps.logl, newton_switch));
    else
        say(format_message("\nNewton finish after pass %d: the cycles converged; from their estimates\n",
                           fit.iter));
    // From the last pass's estimates; its log-likelihood is that of its start.
    const double L_start = ps.newlogl;
    std::vector<double> theta = estimates_theta(dm, ps);

    // The variables of the steps, x: under ML theta itself; under REML
    // theta's covariances alone (their layout without alpha), alpha being
    // the GLS estimate at each point (fit/reml_sums.h), each taken from the
    // passes' alpha.
    const int off = fit.reml ? dm.nalpha : 0;
    const int nx = npar - off;
    const ThetaLayout xlayout = fit.reml ? ThetaLayout{0, layout.d2, layout.nYR, layout.nYC} : layout;
    const std::vector<double> alpha0(theta.begin(), theta.begin() + dm.nalpha);
    const char* criterion = fit.reml ? "REML log-likelihood" : "log-likelihood";
    LoglikSums sums;
    RemlSums reml;
    std::vector<double> reml_at;  // the point of reml's sums
    double ef = 0.0;
    const std::vector<double>* eg = nullptr;
    const std::vector<double>* eH = nullptr;
    auto evaluate = [&](const double* x) {
        if (!fit.reml) {
            if (sum_loglik(dm, fit.store, fit.pool(), point_of_theta(dm, x), false, sums) >= 0) return false;
            ef = sums.f;
            eg = &sums.g;
            eH = &sums.H;
            return true;
        }
        if (sum_reml(dm, fit.store, fit.pool(), alpha0.data(), x, reml) != reml_ok) return false;
        reml_at.assign(x, x + nx);
        ef = reml.f;
        eg = &reml.g;
        eH = &reml.H;
        return true;
    };
    // theta (npar) of the point x: under REML with the GLS alpha there.
    auto theta_of_x = [&](const double* x, double* out) {
        if (fit.reml) {
            if ((reml_at.size() != static_cast<size_t>(nx) ||
                 !std::equal(reml_at.begin(), reml_at.end(), x)) && !evaluate(x))
                fail(FaultKind::numeric, "\nThe REML criterion cannot be evaluated at a point of its steps!\n");
            std::copy(reml.alpha.begin(), reml.alpha.end(), out);
        }
        std::copy(x, x + nx, out + off);
    };
    if (fit.reml) {
        std::vector<double> cov(theta.begin() + off, theta.end());
        if (sum_reml(dm, fit.store, fit.pool(), alpha0.data(), cov.data(), reml) == reml_information_singular)
            fail(FaultKind::numeric, "\nThe information of the fixed effects is not positive definite at the "
                                     "passes' estimates: REML cannot profile them out!\n");
    }

    // The objective on the covariance scale (x itself; points whose
    // covariances are not positive semi-definite refused) and on the
    // Cholesky scale (phi).
    std::vector<double> at(static_cast<size_t>(nx)), xs(static_cast<size_t>(nx));
    auto on_theta = [&](const double* x, double& f, double* g, double* H) {
        if (!semi_definite(dm, x + (dm.nalpha - off))) return false;
        if (!evaluate(x)) return false;
        f = ef;
        std::copy(eg->begin(), eg->end(), g);
        std::copy(eH->begin(), eH->end(), H);
        return true;
    };
    auto on_phi = [&](const double* x, double& f, double* g, double* H) {
        theta_of_phi(xlayout, x, at.data());
        if (!evaluate(at.data())) return false;
        f = ef;
        gradient_to_phi(xlayout, x, eg->data(), g);
        hessian_to_phi(xlayout, x, eg->data(), eH->data(), H);
        return true;
    };
    std::vector<double> previous = theta, shown(static_cast<size_t>(npar));
    double f_previous = L_start;
    bool cholesky = false;
    int first = 0;  // iterations before the phase
    auto monitor = [&](const NewtonIteration& it) {
        if (it.iteration == 0) {
            say(format_message("\nNewton phase on the %s scale: %s %f, projected gradient %g\n",
                               cholesky ? "Cholesky" : "covariance", criterion, it.f, it.projected_gradient));
            f_previous = it.f;
            return;
        }
        ++counts.iterations;
        if (cholesky) theta_of_phi(xlayout, it.x, xs.data());
        else std::copy(it.x, it.x + nx, xs.begin());
        theta_of_x(xs.data(), shown.data());
        set_estimates(dm, shown.data(), ps);
        ps.logl = f_previous;
        ps.newlogl = it.f;
        ps.Dpar = step_size(dm, shown, previous);
        // The block shows the count before the iteration, as a pass's does.
        block();
        fit.iter += 1;
        say(format_message("\nNewton iteration %d (%s scale): rise %g, projected gradient %g, v2 rank %d of %d, "
                           "%d halvings\n",
                           first + it.iteration, cholesky ? "Cholesky" : "covariance", it.rise,
                           it.projected_gradient,
                           v2_rank_of_theta(dm, shown.data()),
                           static_cast<int>(dm.d2),
                           it.halvings));
        previous = shown;
        f_previous = it.f;
    };
    // First on the covariance scale, where the log-likelihood is closest to
    // quadratic; where that phase cannot converge (its steps leave the
    // positive semi-definite matrices: the maximum lies on their boundary),
    // on the Cholesky scale, whose bounds reach the boundary exactly.
    NewtonOptions options;
    options.decrement_tolerance = newton_decrement_tolerance;
    options.gradient_tolerance = fit.reml ? reml_gradient_tolerance : newton_gradient_tolerance;
    options.max_iterations = covariance_phase_iterations;
    NewtonResult r = maximise_bounded(std::vector<double>(theta.begin() + off, theta.end()),
                                      std::vector<double>(static_cast<size_t>(nx), -INFINITY), on_theta, options,
                                      monitor);
    theta_of_x(r.x.data(), theta.data());
    if (r.stop != NewtonStop::converged) {
        cholesky = true;
        first = counts.iterations;
        std::vector<double> phi(static_cast<size_t>(nx));
        phi_of_theta(xlayout, theta.data() + off, phi.data());
        options.max_iterations = cholesky_phase_iterations;
        r = maximise_bounded(phi, phi_lower_bounds(xlayout), on_phi, options, monitor);
        theta_of_phi(xlayout, r.x.data(), xs.data());
        theta_of_x(xs.data(), theta.data());
    }
    counts.stop = r.stop;
    counts.projected_gradient = r.projected_gradient;
    if (counts.iterations == 0) {
        // The start was the maximum: the rise is the last pass's step.
        set_estimates(dm, theta.data(), ps);
        ps.logl = fit.reml ? r.f : L_start;
        ps.newlogl = r.f;
    }
    say(format_message("\nNewton finish: %s after %d iterations, projected gradient %g\n",
                       newton_stop_name(r.stop), counts.iterations, r.projected_gradient));
    // A pivot of v2 within the rank tolerance of 0 is one that the steps
    // approach but need not reach (the log-likelihood is flat to first order
    // in a pivot at 0). v2 goes to the singular matrix of its rank next to
    // it, and Newton's steps on the Cholesky scale go on from there (its
    // zero pivots stay at their bound where the maximum lies on it; most
    // often the point is already within the gradient tolerance and no step
    // is taken). That point is the fit's when its log-likelihood is not
    // below the one before by more than its rounding (f_rounding, as the
    // steps judge a fall), so that the estimates are the singular maximum
    // whose rank is reported; else the estimates stay, their rank still
    // that of the rule.
    std::vector<double> bounded;
    if (bound_v2(dm, theta, bounded)) {
        const bool evaluated = semi_definite(dm, bounded.data() + dm.nalpha) && evaluate(bounded.data() + off);
        NewtonResult b;
        if (evaluated) {
            std::vector<double> phi(static_cast<size_t>(nx));
            phi_of_theta(xlayout, bounded.data() + off, phi.data());
            options.max_iterations = cholesky_phase_iterations;
            b = maximise_bounded(phi, phi_lower_bounds(xlayout), on_phi, options);
            theta_of_phi(xlayout, b.x.data(), xs.data());
            theta_of_x(xs.data(), bounded.data());
        }
        if (evaluated && b.f >= r.f - options.f_rounding * std::fmax(1.0, std::fabs(r.f))) {
            say(format_message("\nv2 taken to rank %d of %d: its pivots within the rank tolerance %g set to 0, "
                               "then %d Newton iterations: %s %f, rise %g, projected gradient %g\n",
                               v2_rank_of_theta(dm, bounded.data()), static_cast<int>(dm.d2), rank_tolerance,
                               b.iterations, criterion, b.f, b.f - r.f, b.projected_gradient));
            theta = bounded;
            set_estimates(dm, theta.data(), ps);
            ps.newlogl = b.f;
            counts.stop = b.stop;
            counts.projected_gradient = b.projected_gradient;
        } else {
            say(evaluated ? format_message("\nv2 kept: at the rank of the rank tolerance %g the %s "
                                           "is lower by %g\n",
                                           rank_tolerance, criterion, r.f - b.f)
                          : format_message("\nv2 kept: at the rank of the rank tolerance %g the %s "
                                           "cannot be evaluated\n",
                                           rank_tolerance, criterion));
        }
    }
    counts.v2_rank = v2_rank_of_theta(dm, theta.data());

    if (counts.v2_rank == dm.d2 && inside_space(dm, theta)) {
        // One pass at the maximum for S2I and the moments; the estimates,
        // the log-likelihoods and the step stay those of the finish. Near a
        // singular v2 the pass's own systems may be too ill-conditioned to
        // solve; it then ends silently and the closed forms below serve.
        const double logl = ps.logl, newlogl = ps.newlogl, Dpar = ps.Dpar;
        counts.final_pass = pass(false);
        set_estimates(dm, theta.data(), ps);
        ps.logl = logl;
        ps.newlogl = newlogl;
        ps.Dpar = Dpar;
        if (counts.final_pass) return counts;
    }
    // No pass starts at a singular v2: S2 from the units' scores there.
    const long bad = sum_loglik(dm, fit.store, fit.pool(), point_of_theta(dm, theta.data()), true, sums);
    if (bad >= 0)
        fail(FaultKind::numeric,
             format_message("\nThe covariance of level-2 unit %d is not positive definite at the maximum!\n",
                            fit.store.units[static_cast<size_t>(bad)].id));
    std::copy(sums.B.begin(), sums.B.end(), ps.S2[0]);
    mirror_and_invert_S2(npar, ps.S2, ps.S2I, true);
    fit.end_theta = theta;
    return counts;
}

std::string newton_summary(const NewtonCounts& counts, int passes) {
    if (counts.skipped)
        return newton_skipped_line(passes, counts.warm.cycles, counts.warm.fallbacks, counts.largest_unit,
                                   counts.largest_values, counts.projected_gradient);
    return newton_line(passes - counts.iterations, counts.iterations, counts.warm.cycles,
                       counts.warm.fallbacks, newton_stop_name(counts.stop), counts.projected_gradient);
}

std::string rank_line(const Dims& dm, const NewtonCounts& counts) {
    if (counts.v2_rank == dm.d2) return "";
    return rank_line(counts.v2_rank, static_cast<int>(dm.d2));
}

}  // namespace mlfs
