// The unit steps of a shape read at run time come in two forms: with the
// orders of the level-2 blocks fixed at compile time (FixedQDims, the common
// shapes) and with every size a plain int (RuntimeDims, any shape). Both
// must give the same doubles. Each fixture's data are read as mlfs reads
// them, the pass constants formed at the start values, and every unit's
// steps run in both forms and compared bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cluster/pass_constants.h"
#include "cluster/unit_steps.h"
#include "data/pattern_lists.h"
#include "data/store_readers.h"
#include "profile/description.h"
#include "profile/fixed_q_dims.h"
#include "profile/shape.h"
#include "program/init_values.h"
#include "update/update_par.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

// Results of one unit from one form of the steps. The struct owns its storage, so two runs can be
// held side by side and compared.
struct Steps {
    UnitOutStore out;
    std::vector<double> ehat, Eee, ro;
    UnitStatus status;
};

// D is the form under test, FixedQDims or RuntimeDims. The RuntimeDims dm comes separately because
// the output store and the record strides are sized from it in both runs, which leaves d as the
// one difference between them.
template <class D>
Steps run_steps(const D& d, const RuntimeDims& dm, const UnitStore& store, const UnitData& unit,
                const PassConstants& pc) {
    Steps s;
    s.out.resize(dm, 1);
    // One element beyond the unit's level-1 records, so that a unit without records still has
    // storage behind data(). With n1R = 3 and n1C = 2 the arrays hold 6.
    const size_t n = static_cast<size_t>(unit.n1R + unit.n1C) + 1;
    s.ehat.assign(n, 0.0);
    s.Eee.assign(n, 0.0);
    s.ro.assign(n, 0.0);
    // Both kinds share these arrays: kind R fills from the start and kind C from offset n1R, so
    // with n1R = 3 the first kind-C record is element 3.
    RecordOut outR{s.ehat.data(), s.Eee.data(), s.ro.data()};
    s.status = unit_steps::steps(d, unit, record_at(store.recR.data(), dm.R, unit.firstR),
                                 record_at(store.recC.data(), dm.C, unit.firstC), pc, s.out[0],
                                 outR, outR + unit.n1R, nullptr);
    return s;
}

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs of the same bits agree. A count of 0
// gives true.
bool same_bits(const double* a, const double* b, int n) {
    return std::memcmp(a, b, sizeof(double) * static_cast<size_t>(n)) == 0;
}

template <int QR, int QC>
void expect_same_steps(const std::string& fixture, const std::string& description) {
    const fs::path dir = fs::path(MLFS_SOURCE_DIR) / "tests/program/fixtures" / fixture;
    const ProfileDescription desc =
        read_profile_description((fs::path(MLFS_SOURCE_DIR) / description).string());
    const RuntimeDims dm(shape_of(desc));
    // The template orders must be those of the profile before FixedQDims is built from dm. A
    // failed ASSERT returns from this helper only, so the test goes on to its next fixture.
    ASSERT_EQ(dm.qR, QR);
    ASSERT_EQ(dm.qC, QC);
    UnitStore store;
    read_units(store, dm, (dir / desc.file_L2).c_str(), (dir / desc.file_L1R).c_str(),
               (dir / desc.file_L1C).c_str(), 1);
    PatternNode *L2 = nullptr, *R = nullptr, *C = nullptr;
    build_svlists(store, L2, R, C);
    ParameterSet ps{};
    alloc_params(ps, dm);
    read_init(dm, (dir / (desc.name + ".init")).c_str(), ps.v2, ps.sgRR, ps.sgCC, ps.alpha);
    // Must run before the update_sv calls: they take v222, oldsgRR and oldsgCC, which read_init
    // does not set. The pass constants in turn need the updated lists.
    update_par(dm, ps.oldsgRR, ps.sgRRI, ps.sgRR, ps.oldsgCC, ps.sgCCI, ps.sgCC, ps.oldv2,
               ps.v2I, ps.v2, ps.v211, ps.v211I, ps.v212, ps.v221, ps.v222, ps.oldalpha,
               ps.alpha, &ps.logl, &ps.newlogl, ps.S2);
    update_sv(L2, ps.v222[0], 1);
    update_sv(R, ps.oldsgRR[0], 1);
    update_sv(C, ps.oldsgCC[0], 1);
    auto pc = std::make_unique<PassConstants>();
    form_pass_constants(dm, ps, L2, R, C, *pc);
    const FixedQDims<QR, QC> fixed(dm);
    for (const UnitData& unit : store.units) {
        SCOPED_TRACE("unit " + std::to_string(unit.id));
        const Steps a = run_steps(fixed, dm, store, unit, *pc);
        const Steps b = run_steps(dm, dm, store, unit, *pc);
        // A differing status ends the comparison, since the doubles of two runs that ended
        // differently say nothing.
        ASSERT_EQ(a.status, b.status);
        EXPECT_TRUE(same_bits(a.out[0].Sj, b.out[0].Sj, dm.npar));
        EXPECT_TRUE(same_bits(a.out[0].Euu, b.out[0].Euu, dm.d2 * dm.d2));
        EXPECT_TRUE(same_bits(a.out[0].uhat, b.out[0].uhat, dm.d2));
        EXPECT_TRUE(same_bits(&a.out[0].loglik, &b.out[0].loglik, 1));
        EXPECT_EQ(a.out[0].xv_finite, b.out[0].xv_finite);
        // Leaves out the spare last element of the arrays.
        const int n = unit.n1R + unit.n1C;
        EXPECT_TRUE(same_bits(a.ehat.data(), b.ehat.data(), n));
        EXPECT_TRUE(same_bits(a.Eee.data(), b.Eee.data(), n));
        EXPECT_TRUE(same_bits(a.ro.data(), b.ro.data(), n));
    }
    free_params(ps);
    release_sv_list(L2);
    release_sv_list(R);
    release_sv_list(C);
}

// The orders include unequal pairs in both directions, <2, 4> and <3, 2>, so a mix-up of QR and QC
// cannot hide behind square cases.
TEST(FixedOrders, TheSameDoublesAsPlainSizes) {
    expect_same_steps<2, 2>("sim", "profiles/sim.profile");
    expect_same_steps<2, 4>("L1Cw8Rw1R2A", "profiles/L1Cw8Rw1R2A.profile");
    expect_same_steps<3, 3>("test_mixed", "tests/profiles/test_mixed.profile");
    expect_same_steps<1, 1>("test_ri", "tests/profiles/test_ri.profile");
    expect_same_steps<3, 2>("test_design", "tests/profiles/test_design.profile");
}

}  // namespace
