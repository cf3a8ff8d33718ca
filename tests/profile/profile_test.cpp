// The constants and file names of both shipped profiles, generated from
// their description files. Both structs are visible in every build, so each
// binary checks both; the active one is ModelProfile.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "profile/description.h"
#include "profile/model_profile.h"
#include "profile/profile_sim.h"
#include "profile/profile_w.h"
#include "profile/shape.h"

using namespace mlfs;

namespace {

constexpr ModelSizes DS = static_sizes<ProfileSim>;
constexpr ModelSizes DW = static_sizes<ProfileW>;

TEST(Profile, DimensionsOfBothProfiles) {
    struct Row {
        const char* name;
        int sim, w;             // as built
        int want_sim, want_w;   // the dimension table
    };
    const std::vector<Row> rows = {
        {"nY2", DS.nY2, DW.nY2, 1, 1},
        {"nW2", DS.nW2, DW.nW2, 1, 7},
        {"p2", DS.p2, DW.p2, 2, 8},
        {"nYR", DS.nYR, DW.nYR, 1, 1},
        {"nYC", DS.nYC, DW.nYC, 1, 1},
        {"qR", DS.qR, DW.qR, 2, 2},
        {"qC", DS.qC, DW.qC, 2, 4},
        {"nZR", DS.nZR, DW.nZR, 1, 1},
        {"nZC", DS.nZC, DW.nZC, 1, 3},
        {"nDR", DS.nDR, DW.nDR, 1, 5},
        {"nDC", DS.nDC, DW.nDC, 1, 8},
        {"kR", DS.kR, DW.kR, 4, 6},
        {"kC", DS.kC, DW.kC, 4, 32},
        {"k2", DS.k2, DW.k2, 10, 46},
        {"qRC", DS.qRC, DW.qRC, 4, 6},
        {"d2", DS.d2, DW.d2, 5, 7},
        {"nalpha", DS.nalpha, DW.nalpha, 12, 59},
        {"nv2", DS.nv2, DW.nv2, 15, 28},
        {"npar", DS.npar, DW.npar, 29, 89},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.sim, r.want_sim) << "sim " << r.name;
        EXPECT_EQ(r.w, r.want_w) << "L1Cw8Rw1R2A " << r.name;
    }
    // sim: both kind-R coefficients on (1, w1); L1Cw8Rw1R2A: the intercept on
    // 1, w1..w4 and the slope of z1 on the constant.
    EXPECT_EQ(ProfileSim::xbetaR[3][0], 1);
    EXPECT_EQ(ProfileSim::xbetaR[3][1], 1);
    EXPECT_EQ(ProfileW::xbetaR[4][1], 4);
    EXPECT_EQ(ProfileW::xbetaR[5][0], 1);
    EXPECT_EQ(ProfileW::xbetaR[5][1], 0);
    // The initial-value file holds d2*d2 + nalpha + 2 numbers.
    EXPECT_EQ(DS.d2 * DS.d2 + DS.nalpha + 2, 39);
    EXPECT_EQ(DW.d2 * DW.d2 + DW.nalpha + 2, 110);
}

TEST(Profile, FileNamesOfBothProfiles) {
    struct Row {
        const char* role;
        // Held as std::string so that EXPECT_EQ below compares text; two const char* operands
        // would be compared as pointers.
        std::string sim, w;
        const char *want_sim, *want_w;
    };
    // The output names and the initial-value file are the profile's name plus an extension, but
    // the data files need not be: L1Cw8Rw1R2A reads L2wA.dat, L1Rw1.dat and L1Cw8.dat.
    const std::vector<Row> rows = {
        {"name", ProfileSim::name, ProfileW::name, "sim", "L1Cw8Rw1R2A"},
        {"level-2 data", ProfileSim::file_L2, ProfileW::file_L2, "simL2.dat", "L2wA.dat"},
        {"kind-R data", ProfileSim::file_L1R, ProfileW::file_L1R, "simL1R.dat", "L1Rw1.dat"},
        {"kind-C data", ProfileSim::file_L1C, ProfileW::file_L1C, "simL1C.dat", "L1Cw8.dat"},
        {"initial values", ProfileSim::file_init, ProfileW::file_init, "sim.init", "L1Cw8Rw1R2A.init"},
        {"report", ProfileSim::file_out, ProfileW::file_out, "sim.out", "L1Cw8Rw1R2A.out"},
        {"alpha", ProfileSim::file_alp, ProfileW::file_alp, "sim.alp", "L1Cw8Rw1R2A.alp"},
        {"sgRR", ProfileSim::file_sgRR, ProfileW::file_sgRR, "sim.sgRR", "L1Cw8Rw1R2A.sgRR"},
        {"sgCC", ProfileSim::file_sgCC, ProfileW::file_sgCC, "sim.sgCC", "L1Cw8Rw1R2A.sgCC"},
        {"v2", ProfileSim::file_v2, ProfileW::file_v2, "sim.v2", "L1Cw8Rw1R2A.v2"},
        {"S2I", ProfileSim::file_S2I, ProfileW::file_S2I, "sim.S2I", "L1Cw8Rw1R2A.S2I"},
        {"passes", ProfileSim::file_itr, ProfileW::file_itr, "sim.itr", "L1Cw8Rw1R2A.itr"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.sim, r.want_sim) << r.role;
        EXPECT_EQ(r.w, r.want_w) << r.role;
    }
}

// Every profile the tests are built for, with the sizes worked out by hand
// from its description.
TEST(Profile, ThisBuildUsesItsOwnProfile) {
    struct Row {
        const char* name;
        int nW2, nZR, nDR, nZC, nDC;
        int kR, kC, k2, d2, nalpha, npar;
        int rows[6];  // first rows of the blocks of alpha
    };
    // The block starts are running sums of nDR, nDC, kR and kC. For test_design: 0, then 2, then 2
    // + 1 = 3, then 3 + 5 = 8, then 8 + 5 = 13, and the last block's kY = 2 ends at nalpha = 15.
    // The third and fourth starts coincide because the block at alp2_row is empty in these
    // profiles.
    const Row table[] = {
        {"sim", 1, 1, 1, 1, 1, 4, 4, 10, 5, 12, 29, {0, 1, 2, 2, 6, 10}},
        {"L1Cw8Rw1R2A", 7, 1, 5, 3, 8, 6, 32, 46, 7, 59, 89, {0, 5, 13, 13, 19, 51}},
        {"test_mixed", 2, 2, 3, 2, 2, 9, 9, 21, 7, 26, 56, {0, 3, 5, 5, 14, 23}},
        {"test_now2", 0, 1, 2, 2, 1, 2, 3, 6, 6, 9, 32, {0, 2, 3, 3, 5, 8}},
        {"test_ri", 2, 0, 2, 0, 1, 3, 3, 9, 3, 12, 20, {0, 2, 3, 3, 6, 9}},
        // kR = 3 + 1 + 1 and kC = 4 + 1 columns by its designs, kY = 2.
        {"test_design", 3, 2, 2, 1, 1, 5, 5, 12, 6, 15, 38, {0, 2, 3, 3, 8, 13}},
    };
    const Row* want = nullptr;
    for (const Row& r : table)
        if (std::string(r.name) == ModelProfile::name) want = &r;
    // ASSERT rather than EXPECT, because want is dereferenced next. A new test profile needs its
    // own row in the table.
    ASSERT_NE(want, nullptr) << "no row for the profile " << ModelProfile::name;
    // Matched with want_dims by position, so both lists must keep the same order, and the loop's
    // bound of 11 must follow their length.
    const int got_dims[] = {nW2, nZR, nDR, nZC, nDC, kR, kC, k2, d2, nalpha, npar};
    const int want_dims[] = {want->nW2, want->nZR, want->nDR, want->nZC, want->nDC, want->kR,
                             want->kC,  want->k2,  want->d2,  want->nalpha, want->npar};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(got_dims[i], want_dims[i]) << i;
    // One intercept plus one slope per z variable; p2 likewise counts the constant plus the
    // level-2 covariates.
    EXPECT_EQ(qR, nZR + 1);
    EXPECT_EQ(qC, nZC + 1);
    EXPECT_EQ(p2, nW2 + 1);
    const int got[] = {alpR_row, alpC_row, alp2_row, alpXR_row, alpXC_row, alpX2_row};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want->rows[i]) << i;
}

}  // namespace

// The shape read at run time from this build's own description has every
// size, row and design column that the build fixed when it was compiled.
TEST(Profile, ShapeOfItsDescriptionIsTheBuiltShape) {
    const std::string name = ModelProfile::name;
    // The two shipped profiles have their descriptions under profiles/, the test-only ones under
    // tests/profiles/. A newly shipped profile must be added here or the wrong directory is
    // searched.
    const bool shipped = name == "sim" || name == "L1Cw8Rw1R2A";
    const std::string file = std::string(MLFS_SOURCE_DIR) + (shipped ? "/profiles/" : "/tests/profiles/") +
                             name + ".profile";
    const Shape s = shape_of(read_profile_description(file));
    EXPECT_EQ(s.name, name);
    // Must list the same sizes in the same order as want: the loop takes its bound from want alone
    // and reports a mismatch only by position, so "size 17" is nalpha.
    const int got[] = {s.nY2, s.nYR, s.nYC, s.nW2, s.p2, s.nZR, s.nZC, s.qR, s.qC, s.nDR, s.nDC,
                       s.kR, s.kC, s.kY, s.k2, s.qRC, s.d2, s.nalpha, s.nv2, s.npar,
                       s.alpR_row, s.alpC_row, s.alp2_row, s.alpXR_row, s.alpXC_row, s.alpX2_row};
    const int want[] = {nY2, nYR, nYC, nW2, p2, nZR, nZC, qR, qC, nDR, nDC,
                        kR, kC, kY, k2, qRC, d2, nalpha, nv2, npar,
                        alpR_row, alpC_row, alp2_row, alpXR_row, alpXC_row, alpX2_row};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << "size " << i;
    // Column j of a design: coefficient P::xbeta?[j][0] on X2[P::xbeta?[j][1]].
    auto columns = [](const Level2Design& design) {
        std::vector<std::array<int, 2>> cols;
        // Flattens the design coefficient by coefficient, giving the column order of the built
        // table. Kind R of test_design becomes (0,0), (0,1), (0,3), (1,0), (2,2).
        for (size_t r = 0; r < design.size(); ++r)
            for (int c : design[r]) cols.push_back({static_cast<int>(r), c});
        return cols;
    };
    // Generic because the tables differ in their number of columns; taking the table by reference
    // keeps its length for the range-for.
    auto built = [](const auto& table) {
        std::vector<std::array<int, 2>> cols;
        for (const auto& col : table) cols.push_back({col[0], col[1]});
        return cols;
    };
    // Comparing whole vectors checks the number of columns as well as their contents and order.
    EXPECT_EQ(columns(s.xbetaR), built(ModelProfile::xbetaR));
    EXPECT_EQ(columns(s.xbetaC), built(ModelProfile::xbetaC));
    EXPECT_EQ(columns(s.xbetaY), built(ModelProfile::xbetaY));
}
