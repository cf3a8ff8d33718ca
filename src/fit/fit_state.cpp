#include "fit/fit_state.h"

#include <algorithm>
#include <cmath>

#include "cluster/pass_constants.h"
#include "data/pattern_lists.h"
#include "fit/loglik_sums.h"
#include "fit/param_change.h"
#include "matrix/fault.h"
#include "matrix/ops.h"
#include "update/pass_sums.h"
#include "update/update_par.h"

namespace mlfs {

FitState::~FitState() { release(); }

void FitState::release() {
    if (ps.v2 != nullptr) free_params(ps);
    loop.reset();
    general.reset();
    release_sv_list(lists.L2);
    release_sv_list(lists.R);
    release_sv_list(lists.C);
    lists = PatternLists{};
}

void build_pattern_lists(FitState& fit) {
    // The general passes find their patterns in the store's masks.
    if (fit.dm.general) return;
    build_svlists(fit.store, fit.lists.L2, fit.lists.R, fit.lists.C);
}

void allocate_parameters(FitState& fit) {
    alloc_params(fit.ps, fit.dm);
    fit.ps.newlogl = 10000.0;
    fit.ps.Dpar = 10000.0;
    fit.ps.logl = 0.0;
}

// The first model's passes (pattern lists, fused unit steps) are the
// general passes specialised for speed and for the seed programs' bytes;
// each kind of fit keeps its own loop.
void start_loop(FitState& fit, int threads) {
    if (fit.dm.general) fit.general = std::make_unique<GeneralLoop>(fit.dm, fit.store, threads);
    else fit.loop = std::make_unique<UnitLoop>(fit.dm, fit.store, threads);
}

bool rising(const FitState& fit, double tolerance) {
    return fit.ps.newlogl - fit.ps.logl > tolerance;
}

namespace {

// A pass of the general model, in the steps of the first model's pass.
bool general_pass(FitState& fit, bool fatal) {
    const Dims& dm = fit.dm;
    ParameterSet& ps = fit.ps;
    fit.iter += 1;
    update_general_par(dm, ps);
    mat_zero(ps.score[0], dm.npar, 1);
    GeneralConstants gc;
    form_general_constants(dm, ps, fit.store, gc);
    GeneralSums sums;
    sums.reset(dm);
    if (!fit.general->run(gc, sums, ps, fatal)) return false;
    if (!std::isfinite(ps.newlogl)) {
        if (!fatal) return false;
        fail(FaultKind::numeric,
             format_message("\nLog-likelihood of pass %d is not a finite number (%f)!\n", fit.iter,
                            ps.newlogl));
    }
    if (!finish_general_estimates(dm, sums, ps, fit.store, fatal)) return false;
    ps.Dpar = param_change(dm, ps.sgRR, ps.oldsgRR, ps.sgCC, ps.oldsgCC, ps.v2, ps.oldv2, ps.alpha,
                           ps.oldalpha);
    if (fit.iter == 1) ps.logl = ps.newlogl - 1.0;
    return true;
}

}  // namespace

bool fit_pass(FitState& fit, bool fatal) {
    if (fit.dm.general) return general_pass(fit, fatal);
    const Dims& dm = fit.dm;
    ParameterSet& ps = fit.ps;
    const PatternLists& lists = fit.lists;
    fit.iter += 1;
    update_par(dm, ps.oldsgRR, ps.sgRRI, ps.sgRR, ps.oldsgCC, ps.sgCCI, ps.sgCC, ps.oldv2, ps.v2I,
               ps.v2, ps.v211, ps.v211I, ps.v212, ps.v221, ps.v222, ps.oldalpha, ps.alpha,
               &ps.logl, &ps.newlogl, ps.S2);
    mat_zero(ps.score[0], dm.npar, 1);
    update_sv(lists.L2, ps.v222[0], 1);
    update_sv(lists.R, ps.oldsgRR[0], 1);
    update_sv(lists.C, ps.oldsgCC[0], 1);
    // The constants and the sums are large for the shapes read at run time:
    // they live on the heap.
    auto pc = std::make_unique<PassConstants>();
    form_pass_constants(dm, ps, lists.L2, lists.R, lists.C, *pc);
    auto sums = std::make_unique<AlphaSums>();
    // Every unit's steps, with their terms added to the sums as each block
    // of units is finished.
    if (!fit.loop->run(*pc, lists.L2, *sums, ps, fatal)) return false;
    // An undefined log-likelihood would end the loop as if converged.
    if (!std::isfinite(ps.newlogl)) {
        if (!fatal) return false;
        fail(FaultKind::numeric,
             format_message("\nLog-likelihood of pass %d is not a finite number (%f)!\n", fit.iter,
                            ps.newlogl));
    }
    if (!finish_estimates(dm, *sums, ps, fit.store, fatal)) return false;
    ps.Dpar = param_change(dm, ps.sgRR, ps.oldsgRR, ps.sgCC, ps.oldsgCC, ps.v2, ps.oldv2, ps.alpha,
                           ps.oldalpha);
    // The first pass compares with the start value 10000; make it go on.
    if (fit.iter == 1) ps.logl = ps.newlogl - 1.0;
    return true;
}

namespace {

// The moments at end_theta from each unit's covariance; every unit writes
// its own places.
void dense_moments(FitState& fit, std::vector<double>& uhat, std::vector<double>& roR,
                   std::vector<double>& roC, std::vector<double>* Vu) {
    const Dims& dm = fit.dm;
    const UnitStore& store = fit.store;
    const size_t J = store.units.size(), d2 = static_cast<size_t>(dm.d2);
    uhat.assign(J * d2, 0.0);
    roR.assign(static_cast<size_t>(store.NR) * static_cast<size_t>(dm.R.nY), 0.0);
    roC.assign(static_cast<size_t>(store.NC) * static_cast<size_t>(dm.C.nY), 0.0);
    if (Vu != nullptr) Vu->assign(J * d2 * d2, 0.0);
    const GeneralPoint pt = point_of_theta(dm, fit.end_theta.data());
    constexpr size_t kBlock = 64;
    std::vector<char> bad((J + kBlock - 1) / kBlock, 0);
    auto job = [&](int b) {
        const size_t first = static_cast<size_t>(b) * kBlock, end = std::min(J, first + kBlock);
        for (size_t u = first; u < end; ++u)
            if (!general_unit_moments(dm, store, u, pt, uhat.data() + u * d2,
                                      Vu == nullptr ? nullptr : Vu->data() + u * d2 * d2, roR.data(),
                                      roC.data()))
                bad[static_cast<size_t>(b)] = 1;
    };
    fit.pool().run(static_cast<int>(bad.size()), job);
    for (char b : bad)
        if (b) fail(FaultKind::numeric, "\nA unit's covariance is not positive definite at the final estimates!\n");
}

}  // namespace

void last_pass_moments(FitState& fit, std::vector<double>& uhat, std::vector<double>& roR,
                       std::vector<double>& roC, std::vector<double>* Vu) {
    if (!fit.end_theta.empty()) {
        dense_moments(fit, uhat, roR, roC, Vu);
        return;
    }
    // The last pass's unit steps again, with its working values, which are
    // still in place.
    if (fit.dm.general) {
        GeneralConstants gc;
        form_general_constants(fit.dm, fit.ps, fit.store, gc);
        fit.general->moments(gc, uhat, roR, roC, Vu);
        return;
    }
    auto pc = std::make_unique<PassConstants>();
    form_pass_constants(fit.dm, fit.ps, fit.lists.L2, fit.lists.R, fit.lists.C, *pc);
    fit.loop->moments(*pc, fit.ps, fit.lists.L2, uhat, roR, roC, Vu);
}

}  // namespace mlfs
