// The draws of a unit's missing outcomes against their conditional normal
// given its observed ones, from the dense covariance of all its cells
// (tests/reference/dense_missing.h), for every pattern of missing cells the
// simulated units hold, in the general shapes and in the first model's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/array_input.h"
#include "impute/counter_rng.h"
#include "impute/draw_constants.h"
#include "impute/unit_draws.h"
#include "profile/description.h"
#include "profile/runtime_dims.h"
#include "reference/dense_missing.h"
#include "support/general_data.h"

using namespace mlfs;

namespace {

// Checks draw_unit in two ways. The first test walks these profiles, simulates units with missing
// cells, draws each unit many times and compares the sample mean and covariance of the missing
// cells with those dense_missing computes. The second repeats one keyed draw and compares bytes.
// In both, the store is filled first, then the draw constants and the unit sums are formed from
// it, and all draws of that store share them. The cells function puts a unit's outputs into one
// vector, so that the indices in want.cell apply to it.
const char* const kProfiles[] = {"profiles/sim.profile",
                                 "tests/profiles/test_gen_one_kind.profile",
                                 "tests/profiles/test_gen_two_outcomes.profile",
                                 "tests/profiles/test_gen_two_level2.profile",
                                 "tests/profiles/test_gen_no_fixed.profile",
                                 "tests/profiles/test_gen_bivariate.profile",
                                 "tests/profiles/test_gen_zero_mean.profile"};

// All of unit u's cells from the draw's outputs, in the oracle's order.
std::vector<double> cells(const RuntimeDims& dm, const UnitStore& store, size_t u,
                          const std::vector<double>& y2, const std::vector<double>& yR,
                          const std::vector<double>& yC) {
    const UnitData& unit = store.units[u];
    // The level-2 outcomes come first, nY2 per unit: with nY2 = 2, unit 3 takes elements 6 and 7.
    // With nY2 = 0 the range is empty and the vector starts with the level-1 cells.
    std::vector<double> c(y2.begin() + u * dm.nY2, y2.begin() + (u + 1) * dm.nY2);
    // All R rows go before all C rows. Swapping the two would shift the positions that want.cell
    // refers to.
    for (int t = 0; t < 2; ++t) {
        const int nY = t == 0 ? dm.R.nY : dm.C.nY;
        // The first row counts over the whole store, not within the unit, so r indexes yR or yC
        // directly.
        const int first = t == 0 ? unit.firstR : unit.firstC, n = t == 0 ? unit.n1R : unit.n1C;
        const std::vector<double>& y = t == 0 ? yR : yC;
        for (int r = first; r < first + n; ++r)
            for (int k = 0; k < nY; ++k) c.push_back(y[static_cast<size_t>(r) * nY + k]);
    }
    return c;
}

TEST(UnitDraws, FollowTheConditionalNormalOfTheMissingCellsGivenTheObserved) {
    constexpr int kDraws = 20000;
    for (const char* file : kProfiles) {
        SCOPED_TRACE(file);
        const Shape sh = shape_of(read_profile_description(std::string(MLFS_SOURCE_DIR) + "/" + file));
        const RuntimeDims dm(sh);
        const GeneralParams p = example_params(dm, 5);
        const GeneralTables t = simulate_general(dm, p, 10, 4, 0.35, 11);
        UnitStore store;
        store_from_arrays(store, dm, t.level2(), t.level1(0), t.level1(1));
        ModelValues par;
        par.alpha = p.alpha;
        par.v2 = p.v2;
        // Index 0 belongs to R and index 1 to C, the same order as the two level-1 tables given to
        // the store.
        par.sig[0] = p.sgRR;
        par.sig[1] = p.sgCC;
        DrawConstants dc;
        // The constants cover the patterns present in this store, so the store has to be filled
        // before this call.
        ASSERT_NO_THROW(form_draw_constants(dm, present_patterns(dm, store), par, dc));
        WorkerPool pool(1);
        const UnitSums sums = unit_sums(dm, store, pool);
        const size_t nR = store.recR.size() / dm.R.stride;
        // A profile may have no C records. Its stride is then 0 and the division must be skipped.
        const size_t nC = dm.C.stride > 0 ? store.recC.size() / dm.C.stride : 0;
        std::vector<double> y2(store.units.size() * dm.nY2), yR(nR * dm.R.nY), yC(nC * dm.C.nY);
        for (size_t u = 0; u < store.units.size(); ++u) {
            const DenseMissing want = dense_missing(dm, store, u, p);
            const int nm = static_cast<int>(want.mean.size());
            // A unit with nothing missing has nm = 0: both sums are empty and just the comparison
            // of observed cells remains.
            std::vector<double> sum(static_cast<size_t>(nm), 0.0), cross(static_cast<size_t>(nm) * nm, 0.0);
            std::vector<double> as_read;
            for (int s = 1; s <= kDraws; ++s) {
                // The draw number is part of the key, so each draw of a unit has its own stream
                // and a failure can be reproduced.
                NormalStream z(static_cast<uint64_t>(s), 1, store.units[u].id, kUnitStream);
                // The level-2 pointer is moved to this unit's slot, while yR and yC are passed
                // whole, matching how cells reads them back.
                ASSERT_TRUE(draw_unit(dm, store, u, dc, sums, z, y2.data() + u * dm.nY2, yR.data(), yC.data()));
                const std::vector<double> c = cells(dm, store, u, y2, yR, yC);
                if (s == 1) {
                    as_read = c;
                } else {
                    // The observed cells are copied, bit for bit, in every draw.
                    for (size_t i = 0, a = 0; i < c.size(); ++i) {
                        // A merge walk that relies on want.cell being ascending. With missing
                        // cells {1, 4}, i = 1 and i = 4 are skipped and the others compared; the
                        // size check stops reads past the end once a reaches 2.
                        if (a < want.cell.size() && want.cell[a] == static_cast<int>(i)) {
                            ++a;
                            continue;
                        }
                        ASSERT_EQ(std::memcmp(&c[i], &as_read[i], sizeof(double)), 0);
                    }
                }
                for (int a = 0; a < nm; ++a) {
                    // Deviations are taken from the known mean, not the sample mean, so cross is
                    // divided by kDraws with no degree of freedom lost.
                    const double da = c[want.cell[a]] - want.mean[a];
                    sum[a] += da;
                    for (int b = 0; b < nm; ++b) cross[a * nm + b] += da * (c[want.cell[b]] - want.mean[b]);
                }
            }
            // Mean and covariance within five standard errors of their estimates.
            for (int a = 0; a < nm; ++a) {
                const double vaa = want.cov[a * nm + a];
                // For a variance of 1 the tolerance is 5 * sqrt(1 / 20000), about 0.035.
                EXPECT_NEAR(sum[a] / kDraws, 0.0, 5.0 * std::sqrt(vaa / kDraws)) << "unit " << u << " cell " << a;
                for (int b = 0; b < nm; ++b) {
                    const double vab = want.cov[a * nm + b], vbb = want.cov[b * nm + b];
                    // For normal cells the product of two deviations has variance vaa * vbb + vab
                    // * vab. On the diagonal with variance 1 that is 2, giving a tolerance of
                    // 0.05.
                    EXPECT_NEAR(cross[a * nm + b] / kDraws, vab,
                                5.0 * std::sqrt((vaa * vbb + vab * vab) / kDraws))
                        << "unit " << u << " cells " << a << ", " << b;
                }
            }
        }
    }
}

// A draw is a function of its stream alone: the same key, the same bytes.
TEST(UnitDraws, TheSameStreamGivesTheSameBytes) {
    const Shape sh = shape_of(read_profile_description(std::string(MLFS_SOURCE_DIR) +
                                                       "/tests/profiles/test_gen_two_level2.profile"));
    const RuntimeDims dm(sh);
    const GeneralParams p = example_params(dm, 5);
    const GeneralTables t = simulate_general(dm, p, 6, 4, 0.35, 12);
    UnitStore store;
    store_from_arrays(store, dm, t.level2(), t.level1(0), t.level1(1));
    ModelValues par{p.alpha, p.v2, {p.sgRR, p.sgCC}};
    DrawConstants dc;
    ASSERT_NO_THROW(form_draw_constants(dm, present_patterns(dm, store), par, dc));
    WorkerPool pool(1);
    const UnitSums sums = unit_sums(dm, store, pool);
    // Divides by the C stride without a guard, so the profile used here must have C records.
    const size_t nR = store.recR.size() / dm.R.stride, nC = store.recC.size() / dm.C.stride;
    // The 6 has to match the number of units simulated above, because unit u writes at u * nY2.
    std::vector<double> a2(6 * dm.nY2), aR(nR * dm.R.nY), aC(nC * dm.C.nY);
    std::vector<double> b2 = a2, bR = aR, bC = aC;
    for (size_t u = 0; u < store.units.size(); ++u) {
        // z2 is copied before z1 has produced anything, so both start from the same state.
        NormalStream z1(9, 3, store.units[u].id, kUnitStream), z2 = z1;
        ASSERT_TRUE(draw_unit(dm, store, u, dc, sums, z1, a2.data() + u * dm.nY2, aR.data(), aC.data()));
        ASSERT_TRUE(draw_unit(dm, store, u, dc, sums, z2, b2.data() + u * dm.nY2, bR.data(), bC.data()));
    }
    // Comparing bytes is stricter than comparing doubles: 0.0 and -0.0 would differ here.
    EXPECT_EQ(std::memcmp(a2.data(), b2.data(), a2.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(aR.data(), bR.data(), aR.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(aC.data(), bC.data(), aC.size() * sizeof(double)), 0);
}

}  // namespace
