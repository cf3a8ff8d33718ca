// The fused, threaded pass against the plain stage-by-stage pass: on random
// data sets (units without records, records whose outcomes are all missing,
// missing level-2 outcomes), several passes of both from the same start give
// the same doubles, bit for bit, in every estimate, in S2I, in the
// log-likelihood and in the per-unit results, at every thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cluster/parameter_set.h"
#include "cluster/pass_constants.h"
#include "data/pattern_lists.h"
#include "data/patterns.h"
#include "data/store_readers.h"
#include "fit/unit_loop.h"
#include "profile/model_profile.h"
#include "reference/estimate_S2I.h"
#include "reference/estimate_alpha.h"
#include "reference/estimate_cov.h"
#include "reference/readers.h"
#include "reference/staged_patterns.h"
#include "reference/unit_steps.h"
#include "support/run_program.h"
#include "support/simulated_data.h"
#include "update/pass_sums.h"
#include "update/update_par.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

// More than one, so that later passes start from estimates the pass itself produced and a
// difference in one pass can carry into the next.
constexpr int kPasses = 3;

// What a pass leaves: the estimates, S2I and the log-likelihood, then the
// per-unit results of the last pass (uhat of every unit, ro of every
// observed record, in list order).
struct PassResults {
    // Grows by one block of equal length per pass, so an element's index also tells the pass in
    // which two runs first differ.
    std::vector<double> numbers;
    // Within a unit the order is uhat, then the R records, then the C records; both passes must
    // append in this order because the comparison goes by position.
    std::vector<double> per_unit;
};

// Allocates the matrices of ps as well as filling them, so each caller has to end with
// free_params. The start v2 is a flat row-major array: element (i, k) is read from i * d2 + k.
void start_values(ParameterSet& ps, const ModelValues& v) {
    alloc_params(ps, kDims);
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) ps.v2[i][k] = v.v2[i * d2 + k];
    for (int k = 0; k < nalpha; ++k) ps.alpha[k][0] = v.alpha[k];
    ps.sgRR[0][0] = v.sgRR;
    ps.sgCC[0][0] = v.sgCC;
    ps.newlogl = 10000.0;
    ps.logl = 0.0;
}

// Prepares ps and the pattern lists for one pass and must run before each one. The order inside
// counts too: update_sv reads v222, oldsgRR and oldsgCC, which start_values does not fill, so
// update_par has to come first.
void working_values(ParameterSet& ps, PatternNode* const lists[3]) {
    update_par(kDims, ps.oldsgRR, ps.sgRRI, ps.sgRR, ps.oldsgCC, ps.sgCCI, ps.sgCC, ps.oldv2, ps.v2I,
               ps.v2, ps.v211, ps.v211I, ps.v212, ps.v221, ps.v222, ps.oldalpha, ps.alpha,
               &ps.logl, &ps.newlogl, ps.S2);
    update_sv(lists[0], ps.v222[0], 1);
    update_sv(lists[1], ps.oldsgRR[0], 1);
    update_sv(lists[2], ps.oldsgCC[0], 1);
}

void keep_estimates(const ParameterSet& ps, std::vector<double>& out) {
    out.push_back(ps.sgRR[0][0]);
    out.push_back(ps.sgCC[0][0]);
    // Copies the whole matrix from its first row pointer, which relies on the rows lying one after
    // another in memory; the same holds for alpha and S2I below.
    out.insert(out.end(), ps.v2[0], ps.v2[0] + d2 * d2);
    out.insert(out.end(), ps.alpha[0], ps.alpha[0] + nalpha);
    out.insert(out.end(), ps.S2I[0], ps.S2I[0] + npar * npar);
    out.push_back(ps.newlogl);
}

// The stages one after another over the linked unit records.
PassResults staged(const fs::path& dir, const ModelValues& start) {
    // These counts are globals and this function runs once per case in the same process, so they
    // are cleared before the readers run.
    J = NR = NC = 0;
    L2Unit* head = read_L2((dir / ModelProfile::file_L2).c_str());
    read_L1R((dir / ModelProfile::file_L1R).c_str(), head);
    read_L1C((dir / ModelProfile::file_L1C).c_str(), head);
    // Sorting returns a new head, and everything after it walks the list in that order. The
    // per-unit results are therefore in sorted order, and the store of the fused pass has to hold
    // its units in the same order to match.
    head = sort_by_pattern(head);
    setup_observed(head);
    PatternNode* lists[3] = {build_L2_svlist(head), nullptr, nullptr};
    build_L1_svlists(head, lists[1], lists[2]);
    ParameterSet ps;
    start_values(ps, start);
    PassResults r;
    for (int pass = 0; pass < kPasses; ++pass) {
        working_values(ps, lists);
        // The log-likelihood is added up unit by unit in list order. Floating-point addition
        // depends on the order, so a threaded pass matches these bits only if its sum rounds the
        // same way.
        for (L2Unit* L = head; L != nullptr; L = L->next)
            ps.newlogl = run_unit_steps(L, ps) + ps.newlogl;
        // The new variances are written first, but the alpha steps take oldalpha and the inverses
        // sgRRI, sgCCI and v2I, which working_values set up for this pass.
        estimate_cov(head, ps.sgRR, ps.sgCC, ps.v2);
        estimate_alpR(head, ps.alpha, ps.oldalpha, ps.sgRRI);
        estimate_alpC(head, ps.alpha, ps.oldalpha, ps.sgCCI);
        estimate_alp2(head, ps.alpha, ps.oldalpha, ps.v2I);
        estimate_S2I(head, ps.S2, ps.S2I);
        keep_estimates(ps, r.numbers);
    }
    // The records still hold what the last pass left in them, so the per-unit results are read
    // once, after the loop. Records with a missing outcome are skipped.
    for (L2Unit* L = head; L != nullptr; L = L->next) {
        r.per_unit.insert(r.per_unit.end(), L->uhat, L->uhat + d2);
        for (L1UnitR* rec = L->headR; rec != nullptr; rec = rec->next)
            if (rec->nval == 1) r.per_unit.push_back(rec->ro[0]);
        for (L1UnitC* rec = L->headC; rec != nullptr; rec = rec->next)
            if (rec->nval == 1) r.per_unit.push_back(rec->ro[0]);
    }
    free_params(ps);
    for (PatternNode* l : lists) release_sv_list(l);
    release_records();
    return r;
}

// The program's pass: the compact store and the unit loop on `threads`.
PassResults fused(const fs::path& dir, const ModelValues& start, int threads, int block) {
    UnitStore store;
    read_units(store, kDims, (dir / ModelProfile::file_L2).c_str(), (dir / ModelProfile::file_L1R).c_str(),
               (dir / ModelProfile::file_L1C).c_str(), threads);
    PatternNode* lists[3] = {};
    build_svlists(store, lists[0], lists[1], lists[2]);
    ParameterSet ps;
    start_values(ps, start);
    PassResults r;
    {
        // The enclosing block destroys the loop before the parameters and lists it worked with are
        // released.
        UnitLoop loop(kDims, store, threads, block);
        for (int pass = 0; pass < kPasses; ++pass) {
            working_values(ps, lists);
            PassConstants pc;
            form_pass_constants(kDims, ps, lists[0], lists[1], lists[2], pc);
            // Fresh zeroed sums for each pass, so nothing carries over from the pass before;
            // finish_estimates turns them into the new estimates once the loop has run.
            AlphaSums sums{};
            loop.run(pc, lists[0], sums, ps);
            finish_estimates(kDims, sums, ps, store);
            keep_estimates(ps, r.numbers);
        }
        PassConstants pc;
        // working_values is deliberately not called again: the constants come from the working
        // values of the last pass, the ones under which the staged records were filled. Another
        // call would move on to the new estimates.
        form_pass_constants(kDims, ps, lists[0], lists[1], lists[2], pc);
        std::vector<double> uhat, roR, roC;
        loop.moments(pc, ps, lists[0], uhat, roR, roC);
        for (size_t u = 0; u < store.units.size(); ++u) {
            const UnitData& unit = store.units[u];
            // uhat is one flat array with d2 values per unit, so unit 2 takes the elements from 2
            // * d2 up to, but not including, 3 * d2.
            r.per_unit.insert(r.per_unit.end(), uhat.begin() + static_cast<long>(u * d2),
                              uhat.begin() + static_cast<long>((u + 1) * d2));
            // roR and roC are indexed from the unit's first position over its observed records
            // only, which corresponds to the nval == 1 filter in staged.
            for (int k = 0; k < unit.n1Rval; ++k) r.per_unit.push_back(roR[unit.firstR + k]);
            for (int k = 0; k < unit.n1Cval; ++k) r.per_unit.push_back(roC[unit.firstC + k]);
        }
    }
    free_params(ps);
    for (PatternNode* l : lists) release_sv_list(l);
    return r;
}

// Bitwise equality, so that -0.0 and 0.0 differ and a NaN equals itself.
::testing::AssertionResult same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    // Checked first, since the loop below indexes b by the length of a.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0)
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a[i] << " and " << b[i];
    return ::testing::AssertionSuccess();
}

struct Case {
    const char* name;
    DataShape shape;
};

// The staged pass runs once per case as the reference, and 3 block sizes times 4 thread counts
// give 12 fused runs to compare with it.
TEST(FusedPass, GivesTheDoublesOfTheStagedPassAtEveryThreadCount) {
    const Case cases[] = {
        {"ordinary", {600, 1, 8, 0.15, 0.15, 0, 0, 11}},
        {"no records in every 5th unit, only C in every 3rd", {700, 0, 6, 0.3, 0.2, 5, 3, 12}},
        {"most level-1 outcomes missing", {500, 0, 6, 0.5, 0.8, 7, 0, 13}},
        {"nearly every level-2 outcome missing", {500, 1, 7, 0.95, 0.1, 0, 0, 14}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // The init text holds the neutral values, but neither pass here reads it: both are handed
        // true_values() directly as their start.
        write_inputs(dir.path(), simulate(c.shape, true_values()), init_text(neutral_values()));
        const PassResults want = staged(dir.path(), true_values());
        // The program's blocks, and small ones that put many block
        // boundaries into these small data sets.
        for (int block : {UnitLoop::kDefaultBlock, 64, 37})
            for (int threads : {1, 2, 3, 7}) {
                const PassResults got = fused(dir.path(), true_values(), threads, block);
                // EXPECT rather than ASSERT, so one failing combination does not hide the results
                // of the others.
                EXPECT_TRUE(same_bits(want.numbers, got.numbers))
                    << c.name << ", " << threads << " threads, blocks of " << block;
                EXPECT_TRUE(same_bits(want.per_unit, got.per_unit))
                    << c.name << ", " << threads << " threads, blocks of " << block;
            }
    }
}

}  // namespace
