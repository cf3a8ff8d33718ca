#include "driver/estimator.h"

#include <cmath>
#include <cstdio>

#include "data/pattern_lists.h"
#include "data/patterns.h"
#include "data/readers.h"
#include "data/result_files.h"
#include "driver/count_units.h"
#include "driver/index_map.h"
#include "driver/init_values.h"
#include "driver/iteration_log.h"
#include "driver/output_files.h"
#include "driver/param_change.h"
#include "driver/parameter_set.h"
#include "driver/se_files.h"
#include "driver/unit_steps.h"
#include "matrix/fatal.h"
#include "matrix/ops.h"
#include "update/estimate_S2I.h"
#include "update/estimate_alpha.h"
#include "update/estimate_cov.h"
#include "update/update_par.h"

namespace {

struct PatternLists {
    PatternNode* L2 = nullptr;
    PatternNode* R = nullptr;
    PatternNode* C = nullptr;
};

void run_pass(L2Unit* head, const PatternLists& lists, ParameterSet& ps) {
    print_iteration(ps.sgRR, ps.sgCC, ps.v2, ps.alpha, ps.logl, ps.newlogl, ps.Dpar);
    update_par(ps.oldsgRR, ps.sgRRI, ps.sgRR, ps.oldsgCC, ps.sgCCI, ps.sgCC, ps.oldv2, ps.v2I,
               ps.v2, ps.v211, ps.v211I, ps.v212, ps.v221, ps.v222, ps.oldalpha, ps.alpha,
               &ps.logl, &ps.newlogl, ps.S2);
    update_sv(lists.L2, ps.v222[0], 1);
    update_sv(lists.R, ps.oldsgRR[0], 1);
    update_sv(lists.C, ps.oldsgCC[0], 1);
    for (L2Unit* L = head; L != nullptr; L = L->next)
        ps.newlogl = run_unit_steps(L, ps) + ps.newlogl;
    // An undefined log-likelihood would end the loop as if converged.
    if (!std::isfinite(ps.newlogl)) {
        std::printf("\nLog-likelihood of pass %d is not a finite number (%f)!\n", iter,
                    ps.newlogl);
        fatal_exit();
    }
    estimate_cov(head, ps.sgRR, ps.sgCC, ps.v2);
    estimate_alpR(head, ps.alpha, ps.oldalpha, ps.sgRRI);
    estimate_alpC(head, ps.alpha, ps.oldalpha, ps.sgCCI);
    estimate_alp2(head, ps.alpha, ps.oldalpha, ps.v2I);
    estimate_S2I(head, ps.S2, ps.S2I);
    ps.Dpar = param_change(ps.sgRR, ps.oldsgRR, ps.sgCC, ps.oldsgCC, ps.v2, ps.oldv2, ps.alpha,
                           ps.oldalpha);
    // The first pass compares with the start value 10000; make it go on.
    if (iter == 1) ps.logl = ps.newlogl - 1.0;
}

}  // namespace

int run_estimator() {
    const bool observed_se = observed_se_requested();
    ParameterSet ps;
    ps.newlogl = 10000.0;
    ps.Dpar = 10000.0;
    ps.logl = 0.0;
    OutputFiles files = open_output_files();

    L2Unit* head = read_L2(ModelProfile::file_L2);
    read_L1R(ModelProfile::file_L1R, head);
    read_L1C(ModelProfile::file_L1C, head);
    head = sort_by_pattern(head);
    setup_observed(head);
    PatternLists lists;
    lists.L2 = build_L2_svlist(head);
    build_L1_svlists(head, lists.R, lists.C);
    UnitCounts counts = count_units(head);
    alloc_params(ps);
    read_init(ModelProfile::file_init, ps.v2, ps.sgRR, ps.sgCC, ps.alpha);
    build_index_map(v2idx, d2);
    build_index_map(sgRRidx, 1);
    build_index_map(sgCCidx, 1);

    while (ps.newlogl - ps.logl > 1e-6) run_pass(head, lists, ps);

    write_report(ps.sgRR, ps.sgCC, ps.v2, ps.alpha, ps.S2I, ps.logl, ps.newlogl, ps.Dpar, counts,
                 files);
    close_output_files(files);
    write_l2res(head);
    write_l1res(head);
    if (observed_se) write_se_files(head, ps);
    free_params(ps);
    // The records and pattern lists serve the whole run; release them so
    // that a run leaves nothing allocated behind.
    release_sv_list(lists.L2);
    release_sv_list(lists.R);
    release_sv_list(lists.C);
    release_records();
    return 0;
}
