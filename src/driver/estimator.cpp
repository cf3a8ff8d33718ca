/*
 * Runs the whole estimation: opens the report files, reads data and start values, repeats run_pass
 * until the log-likelihood gains no more than 1e-6, then writes the report and the result files.
 * ParameterSet carries the estimates, the working values and both log-likelihoods from pass to
 * pass. The pattern lists and the UnitLoop are built once, after the store is filled, and serve
 * the passes as well as the final repeat of the unit steps.
 */
#include "driver/estimator.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "cluster/pass_constants.h"
#include "data/pattern_lists.h"
#include "data/readers.h"
#include "data/result_files.h"
#include "data/store_readers.h"
#include "driver/count_units.h"
#include "driver/index_map.h"
#include "driver/init_values.h"
#include "driver/iteration_log.h"
#include "driver/output_files.h"
#include "driver/param_change.h"
#include "driver/parameter_set.h"
#include "driver/thread_count.h"
#include "driver/unit_loop.h"
#include "matrix/fatal.h"
#include "update/pass_sums.h"
#include "update/update_par.h"

namespace {

// Heads of the lists that build_svlists sets and run_estimator releases. A const reference to this
// struct fixes only the heads; the nodes stay writable.
struct PatternLists {
    PatternNode* L2 = nullptr;
    PatternNode* R = nullptr;
    PatternNode* C = nullptr;
};

// Does one pass. update_par works on ps first, the lists are then updated from it, and only after
// that are the constants formed from both. The sums start at zero and must have taken in every
// block before finish_estimates uses them; param_change needs the new estimates next to the old
// ones, so it follows.
void run_pass(UnitLoop& loop, const PatternLists& lists, ParameterSet& ps) {
    print_iteration(ps.sgRR, ps.sgCC, ps.v2, ps.alpha, ps.logl, ps.newlogl, ps.Dpar);
    update_par(ps.oldsgRR, ps.sgRRI, ps.sgRR, ps.oldsgCC, ps.sgCCI, ps.sgCC, ps.oldv2, ps.v2I,
               ps.v2, ps.v211, ps.v211I, ps.v212, ps.v221, ps.v222, ps.oldalpha, ps.alpha,
               &ps.logl, &ps.newlogl, ps.S2);
    update_sv(lists.L2, ps.v222[0], 1);
    update_sv(lists.R, ps.oldsgRR[0], 1);
    update_sv(lists.C, ps.oldsgCC[0], 1);
    PassConstants pc;
    form_pass_constants(ps, lists.L2, lists.R, lists.C, pc);
    AlphaSums sums{};
    // Every unit's steps, with their terms added to the sums as each block
    // of units is finished.
    loop.run(pc, lists.L2, sums, ps);
    // An undefined log-likelihood would end the loop as if converged.
    if (!std::isfinite(ps.newlogl)) {
        std::printf("\nLog-likelihood of pass %d is not a finite number (%f)!\n", iter,
                    ps.newlogl);
        fatal_exit();
    }
    finish_estimates(sums, ps);
    ps.Dpar = param_change(ps.sgRR, ps.oldsgRR, ps.sgCC, ps.oldsgCC, ps.v2, ps.oldv2, ps.alpha,
                           ps.oldalpha);
    // The first pass compares with the start value 10000; make it go on.
    if (iter == 1) ps.logl = ps.newlogl - 1.0;
}

// The result files hold the last pass's uhat and residuals: its unit steps
// are repeated with its working values, which are still in place.
void write_results(UnitLoop& loop, const PatternLists& lists, const ParameterSet& ps) {
    PassConstants pc;
    form_pass_constants(ps, lists.L2, lists.R, lists.C, pc);
    std::vector<double> uhat, roR, roC;
    loop.moments(pc, ps, lists.L2, uhat, roR, roC);
    write_l2res(unit_store(), uhat);
    write_l1res(unit_store(), roR, roC);
}

}  // namespace

int run_estimator() {
    const int threads = thread_count();
    ParameterSet ps;
    // The loop's first test is 10000 - 0 > 1e-6, so the first pass runs. That pass leaves a
    // difference of 1, which forces a second; after that a gain of 5e-7, or a fall, ends the loop.
    ps.newlogl = 10000.0;
    ps.Dpar = 10000.0;
    ps.logl = 0.0;
    OutputFiles files = open_output_files();

    read_units(ModelProfile::file_L2, ModelProfile::file_L1R, ModelProfile::file_L1C, threads);
    PatternLists lists;
    build_svlists(unit_store(), lists.L2, lists.R, lists.C);
    UnitCounts counts = count_units(unit_store());
    alloc_params(ps);
    read_init(ModelProfile::file_init, ps.v2, ps.sgRR, ps.sgCC, ps.alpha);
    build_index_map(v2idx, d2);
    build_index_map(sgRRidx, 1);
    build_index_map(sgCCidx, 1);
    UnitLoop loop(unit_store(), threads);

    while (ps.newlogl - ps.logl > 1e-6) run_pass(loop, lists, ps);

    write_report(ps.sgRR, ps.sgCC, ps.v2, ps.alpha, ps.S2I, ps.logl, ps.newlogl, ps.Dpar, counts,
                 files);
    close_output_files(files);
    // Repeats the unit steps with ps and the lists, so both must stay allocated until it returns.
    write_results(loop, lists, ps);
    free_params(ps);
    release_sv_list(lists.L2);
    release_sv_list(lists.R);
    release_sv_list(lists.C);
    release_records();
    return 0;
}
