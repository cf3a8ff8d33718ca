// The three record readers on small fixtures: token layout, IDs, counters,
// missing outcomes and the order of the level-1 lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/value_reader.h"
#include "record_text.h"
#include "reference/readers.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

using namespace fixture;

// Taking the arrays by reference keeps their length, so sizeof covers every element and not just a
// pointer. Comparing bytes is stricter than ==, since 0.0 and -0.0 count as different.
template <size_t N>
bool same_bytes(const double (&a)[N], const double (&b)[N]) {
    return std::memcmp(a, b, sizeof a) == 0;
}

// Five level-2 records, the third with a missing outcome.
const std::vector<Tokens> kL2 = {
    l2_record("11", "1.5", 0.5),  l2_record("-3", "-2", -1.0),   l2_record("0", "NA", 2.0),
    l2_record("42", ".5", 0.25), l2_record("2147483647", "7", 3.0),
};

// Line ends carry no meaning to the reader: a record is a fixed number of tokens, whatever white
// space stands between them. The same five records are read in three layouts and must give the
// same units.
TEST(ReadL2, RecordLayoutDoesNotMatter) {
    std::string one_line;
    // This layout opens with blank lines, then puts each token on its own line after a tab, with
    // carriage returns and an empty line behind it.
    std::string token_per_line = "\r\n\t\r\n";
    for (const auto& r : kL2)
        for (const auto& t : r) {
            one_line += t + " ";
            token_per_line += "\t" + t + "\r\n\r\n";
        }
    // The last token now ends at the end of the file, with no separator after it.
    one_line.pop_back();  // no line end at all
    const std::vector<std::string> layouts = {lines(kL2), one_line, token_per_line};

    ScratchDir dir;
    std::vector<std::vector<L2Unit*>> read;
    for (size_t i = 0; i < layouts.size(); ++i) {
        const std::string path = (dir.path() / ("L2_" + std::to_string(i) + ".dat")).string();
        write_file(path, layouts[i]);
        // J keeps counting from one read to the next, so only its increase tells how many units
        // this file added.
        int J0 = J;
        read.push_back(as_vector(read_L2(path.c_str())));
        EXPECT_EQ(J - J0, 5) << "layout " << i;
    }

    // The first layout is checked against literal values, and the other layouts are then compared
    // with it byte by byte.
    const auto& units = read[0];
    ASSERT_EQ(units.size(), 5u);
    // Negative numbers, zero and the largest 32-bit int are all valid IDs.
    const int ids[] = {11, -3, 0, 42, 2147483647};
    const double y[] = {1.5, -2.0, MISSING_VALUE, 0.5, 7.0};
    for (size_t u = 0; u < units.size(); ++u) {
        SCOPED_TRACE("unit " + std::to_string(u));
        const L2Unit& unit = *units[u];
        EXPECT_EQ(unit.id, ids[u]);
        EXPECT_EQ(bits(unit.Y2[0]), bits(y[u]));
        const bool missing = u == 2;
        EXPECT_STREQ(unit.pattern, missing ? "1" : "0");
        EXPECT_EQ(unit.nval, missing ? 0 : 1);
        EXPECT_EQ(unit.X2[0], 1.0);
        // Tokens 0 and 1 are the ID and the outcome, so covariate k is token 2 + k. It lands in
        // X2[1 + k] because X2[0] is the constant 1.
        for (int k = 0; k < nW2; ++k) EXPECT_EQ(unit.X2[1 + k], std::stod(kL2[u][2 + k]));
        // The unit's designs are built whether its outcome is observed or not:
        // the level-2 outcome's design stands in the last row of Xbeta2.
        for (int k = 0; k < kY; ++k)
            EXPECT_EQ(unit.Xbeta2[qRC * k2 + kR + kC + k], unit.X2[ModelProfile::xbetaY[k][1]]);
        EXPECT_EQ(unit.n1R + unit.n1Rval + unit.n1C + unit.n1Cval, 0);
        EXPECT_EQ(unit.headR, nullptr);
        EXPECT_EQ(unit.headC, nullptr);
        EXPECT_EQ(unit.patNode, nullptr);
        for (size_t l = 1; l < layouts.size(); ++l) {
            SCOPED_TRACE("layout " + std::to_string(l));
            ASSERT_EQ(read[l].size(), units.size());
            const L2Unit& other = *read[l][u];
            EXPECT_EQ(other.id, unit.id);
            EXPECT_EQ(other.nval, unit.nval);
            EXPECT_STREQ(other.pattern, unit.pattern);
            EXPECT_TRUE(same_bytes(other.Y2, unit.Y2));
            EXPECT_TRUE(same_bytes(other.X2, unit.X2));
            EXPECT_TRUE(same_bytes(other.XbetaR, unit.XbetaR));
            EXPECT_TRUE(same_bytes(other.XbetaC, unit.XbetaC));
            EXPECT_TRUE(same_bytes(other.Xbeta2, unit.Xbeta2));
            EXPECT_TRUE(same_bytes(other.Xbeta2t, unit.Xbeta2t));
        }
    }
}

// Checks one record against its outcome and tag. The covariates are derived from the tag, so a
// value from another record is noticed: tag 3.0 gives z-covariates 3, 3.125, ... and d-covariates
// -3, -3.25, ... These are multiples of 1/8, exact in binary, so they can be compared with ==.
template <class K>
void expect_record(const L1Unit<K>& rec, double y, double tag) {
    // A missing outcome is stored as the number MISSING_VALUE, which lets y alone decide the
    // expected pattern and count.
    const bool missing = y == MISSING_VALUE;
    EXPECT_EQ(bits(rec.y[0]), bits(y));
    EXPECT_STREQ(rec.pattern, missing ? "1" : "0");
    EXPECT_EQ(rec.nval, missing ? 0 : 1);
    EXPECT_EQ(rec.Z[0], 1.0);
    for (int k = 0; k < K::nZ; ++k) EXPECT_EQ(rec.Z[1 + k], tag + 0.125 * k);
    for (int k = 0; k < K::q; ++k) EXPECT_EQ(rec.Zt[k], rec.Z[k]);
    for (int k = 0; k < K::nD; ++k) EXPECT_EQ(rec.D[k], -tag - 0.25 * k);
    for (int k = 0; k < K::p; ++k) EXPECT_EQ(rec.Dt[k], rec.D[k]);
    // Observed parts stay empty until the pattern step fills them.
    EXPECT_EQ(rec.yo[0], 0.0);
    EXPECT_EQ(rec.patNode, nullptr);
}

TEST(ReadL1, RecordsAttachToTheirUnitsCountedAndPrepended) {
    ScratchDir dir;
    const auto L2 = (dir.path() / "L2.dat").string();
    const auto L1R = (dir.path() / "L1R.dat").string();
    const auto L1C = (dir.path() / "L1C.dat").string();
    // Unit 7 written as 007; unit 9 gets no level-1 record at all.
    write_file(L2, lines({l2_record("007", "1", 0.0), l2_record("8", "2", 0.0),
                          l2_record("9", "3", 0.0)}));
    // File order of unit 7's kind-R records: a (1.0), b (2.0, missing), c (3.0),
    // interleaved with unit 8's record and with IDs in several spellings.
    write_file(L1R, lines({l1_record<KindR>("7", "0.25", 1.0), l1_record<KindR>("8", "-4", 5.0),
                           l1_record<KindR>("+07", "NA", 2.0),
                           l1_record<KindR>("0007", "1e-3", 3.0)}));
    write_file(L1C, lines({l1_record<KindC>("8", ".", 6.0), l1_record<KindC>("8", "-.5", 7.0)}));

    // The three totals run on across tests in the same process, so their values are saved before
    // reading.
    const int J0 = J, NR0 = NR, NC0 = NC;
    L2Unit* head = read_L2(L2.c_str());
    read_L1R(L1R.c_str(), head);
    read_L1C(L1C.c_str(), head);
    EXPECT_EQ(J - J0, 3);
    // Records with a missing outcome are counted too: unit 7 has three kind-R records and unit 8
    // has one.
    EXPECT_EQ(NR - NR0, 4);
    EXPECT_EQ(NC - NC0, 2);

    const auto units = as_vector(head);
    ASSERT_EQ(units.size(), 3u);
    const L2Unit& u7 = *units[0];
    const L2Unit& u8 = *units[1];
    const L2Unit& u9 = *units[2];
    // Leading zeros do not make the ID octal. IDs match as numbers, so "7", "+07" and "0007" in
    // the level-1 file all find this unit.
    EXPECT_EQ(u7.id, 7);

    // n1R counts all the records and n1Rval only those with an observed outcome, so record b makes
    // the difference between 3 and 2.
    EXPECT_EQ(u7.n1R, 3);
    EXPECT_EQ(u7.n1Rval, 2);
    EXPECT_EQ(tags(u7.headR), (std::vector<double>{3.0, 2.0, 1.0}));  // c, b, a
    const auto r7 = as_vector(u7.headR);
    expect_record(*r7[0], 1e-3, 3.0);
    expect_record(*r7[1], MISSING_VALUE, 2.0);
    expect_record(*r7[2], 0.25, 1.0);
    EXPECT_EQ(u7.n1C, 0);
    EXPECT_EQ(u7.headC, nullptr);

    EXPECT_EQ(u8.n1R, 1);
    EXPECT_EQ(u8.n1Rval, 1);
    expect_record(*u8.headR, -4.0, 5.0);
    EXPECT_EQ(u8.n1C, 2);
    EXPECT_EQ(u8.n1Cval, 1);
    // The file has tag 6.0 before 7.0, and prepending turns them round.
    const auto c8 = as_vector(u8.headC);
    ASSERT_EQ(c8.size(), 2u);
    expect_record(*c8[0], -0.5, 7.0);
    expect_record(*c8[1], MISSING_VALUE, 6.0);

    // A unit without level-1 records stays in the list with null heads and zero counts, so loops
    // over its records must accept an empty list.
    EXPECT_EQ(u9.headR, nullptr);
    EXPECT_EQ(u9.headC, nullptr);
    EXPECT_EQ(u9.n1R + u9.n1Rval + u9.n1C + u9.n1Cval, 0);
}

}  // namespace
