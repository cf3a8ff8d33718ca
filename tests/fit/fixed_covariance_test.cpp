// The covariance of the fixed effects at the estimated covariances against
// the dense covariance of each unit: its inverse is sum_j X_j' S_j^-1 X_j
// over the units' observed values, for shapes with two kinds or two
// outcomes and outcomes missing, also at a singular v2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/array_input.h"
#include "fit/fit_state.h"
#include "fit/fixed_covariance.h"
#include "profile/description.h"
#include "profile/runtime_dims.h"
#include "reference/general_dense.h"
#include "support/general_data.h"

using namespace mlfs;

namespace {

class FixedCovarianceShape : public ::testing::TestWithParam<const char*> {};

TEST_P(FixedCovarianceShape, IsTheInverseOfTheDenseFixedInformation) {
    const RuntimeDims dm(shape_of(read_profile_description(
        std::string(MLFS_SOURCE_DIR) + "/tests/profiles/" + GetParam() + ".profile")));
    const GeneralParams drawn = example_params(dm, 17);
    const GeneralTables t = simulate_general(dm, drawn, 30, 5, 0.3, 23);
    UnitStore store;
    store_from_arrays(store, dm, t.level2(), t.level1(0), t.level1(1));
    // At v2 as drawn, and at a singular v2 (a fit on the boundary, where the
    // units' covariances stay positive definite): the last coefficient
    // without variance, its row and column of v2 0.
    GeneralParams singular = drawn;
    const int d2 = dm.d2, last = dm.qRC - 1;
    for (int i = 0; i < d2; ++i) singular.v2[i * d2 + last] = singular.v2[last * d2 + i] = 0.0;
    const GeneralParams* points[] = {&drawn, &singular};
    for (const GeneralParams* at : points) {
        const GeneralParams& p = *at;
        SCOPED_TRACE(at == &drawn ? "v2 as drawn" : "v2 singular");
        FitState fit(dm, store);
        allocate_parameters(fit);
        std::copy(p.alpha.begin(), p.alpha.end(), fit.ps.alpha[0]);
        std::copy(p.v2.begin(), p.v2.end(), fit.ps.v2[0]);
        std::copy(p.sgRR.begin(), p.sgRR.end(), fit.ps.sgRR[0]);
        std::copy(p.sgCC.begin(), p.sgCC.end(), fit.ps.sgCC[0]);
        std::vector<double> V;
        fixed_covariance(dm, store, fit.ps, V);
        const int na = dm.nalpha;
        ASSERT_EQ(V.size(), static_cast<size_t>(na) * na);
        const std::vector<double> I = dense_fixed_information(dm, store, p);
        for (int i = 0; i < na; ++i)
            for (int j = 0; j < na; ++j) {
                EXPECT_EQ(V[i * na + j], V[j * na + i]);
                double s = 0.0;
                for (int k = 0; k < na; ++k) s += V[i * na + k] * I[k * na + j];
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-10) << GetParam() << " " << i << "," << j;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FixedCovarianceShape,
                         ::testing::Values("test_gen_two_outcomes", "test_gen_two_level2",
                                           "test_gen_bivariate"));

}  // namespace
