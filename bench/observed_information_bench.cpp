// Cost of the standard errors of MLFS_SE=observed against one scoring pass:
// reads a data set and its initial values, times one ordinary pass (the
// working values, the pattern lists, the unit steps, the new estimates and
// S2I), then the extra pass at those values (every unit's closed-form score
// and Hessian, the inversion and the sandwich).
// Usage: mlfs_bench_observed_<profile> DIR
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "data/pattern_lists.h"
#include "data/patterns.h"
#include "data/readers.h"
#include "driver/index_map.h"
#include "driver/init_values.h"
#include "driver/parameter_set.h"
#include "driver/unit_steps.h"
#include "driver/unit_view_adapter.h"
#include "update/estimate_S2I.h"
#include "update/estimate_alpha.h"
#include "update/estimate_cov.h"
#include "update/observed_information.h"
#include "update/update_par.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point& start) {
    const Clock::time_point now = Clock::now();
    const double s = std::chrono::duration<double>(now - start).count();
    start = now;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 1;
    }
    const std::string dir = std::string(argv[1]) + "/";
    L2Unit* head = read_L2((dir + ModelProfile::file_L2).c_str());
    read_L1R((dir + ModelProfile::file_L1R).c_str(), head);
    read_L1C((dir + ModelProfile::file_L1C).c_str(), head);
    head = sort_by_pattern(head);
    setup_observed(head);
    PatternNode* list2 = build_L2_svlist(head);
    PatternNode *listR = nullptr, *listC = nullptr;
    build_L1_svlists(head, listR, listC);
    ParameterSet ps;
    alloc_params(ps);
    read_init((dir + ModelProfile::file_init).c_str(), ps.v2, ps.sgRR, ps.sgCC, ps.alpha);
    build_index_map(v2idx, d2);
    build_index_map(sgRRidx, 1);
    build_index_map(sgCCidx, 1);

    Clock::time_point t = Clock::now();
    update_par(ps.oldsgRR, ps.sgRRI, ps.sgRR, ps.oldsgCC, ps.sgCCI, ps.sgCC, ps.oldv2, ps.v2I,
               ps.v2, ps.v211, ps.v211I, ps.v212, ps.v221, ps.v222, ps.oldalpha, ps.alpha,
               &ps.logl, &ps.newlogl, ps.S2);
    update_sv(list2, ps.v222[0], 1);
    update_sv(listR, ps.oldsgRR[0], 1);
    update_sv(listC, ps.oldsgCC[0], 1);
    for (L2Unit* L = head; L != nullptr; L = L->next) ps.newlogl = run_unit_steps(L, ps) + ps.newlogl;
    estimate_cov(head, ps.sgRR, ps.sgCC, ps.v2);
    estimate_alpR(head, ps.alpha, ps.oldalpha, ps.sgRRI);
    estimate_alpC(head, ps.alpha, ps.oldalpha, ps.sgCCI);
    estimate_alp2(head, ps.alpha, ps.oldalpha, ps.v2I);
    estimate_S2I(head, ps.S2, ps.S2I);
    const double t_pass = seconds_since(t);

    InformationPoint pt;
    const char* why = prepare_information_point(ps.alpha[0], ps.v2[0], ps.sgRR[0][0],
                                                ps.sgCC[0][0], pt);
    InformationSums sums = new_information_sums();
    int bad = 0;
    if (why == nullptr) why = sum_unit_information(head, pt, sums, &bad);
    const double t_units = seconds_since(t);
    std::vector<double> observed, robust;
    int row = why == nullptr ? information_covariances(sums, observed, robust) : -2;
    const double t_inverse = seconds_since(t);
    std::printf("profile %s: J=%d NR=%d NC=%d\n", ModelProfile::name, J, NR, NC);
    std::printf("seconds: one pass %.4f; extra pass: units %.4f, inversion and sandwich %.4f, "
                "total %.4f (%.2f passes)%s\n",
                t_pass, t_units, t_inverse, t_units + t_inverse, (t_units + t_inverse) / t_pass,
                row == -1 ? "" : "  [no covariance: not positive definite]");
    return 0;
}
