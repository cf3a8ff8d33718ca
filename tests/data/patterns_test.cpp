// Sorting by pattern, the observed parts, the sv lists and update_sv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "data/pattern_lists.h"
#include "data/patterns.h"
#include "data/value_reader.h"
#include "matrix/fault.h"
#include "matrix/ops.h"
#include "record_text.h"
#include "reference/readers.h"
#include "reference/staged_patterns.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

using namespace fixture;

// Reads a level-2 file and kind-R / kind-C files written from records.
L2Unit* read_fixture(const ScratchDir& dir, const std::vector<Tokens>& l2,
                     const std::vector<Tokens>& l1r, const std::vector<Tokens>& l1c) {
    // The level-2 file is read first because both level-1 readers take its list and attach their
    // records to the units in it. The returned head still has the units in file order, but each
    // level-1 list is in reverse file order, since those readers prepend.
    const auto L2 = (dir.path() / "L2.dat").string();
    const auto L1R = (dir.path() / "L1R.dat").string();
    const auto L1C = (dir.path() / "L1C.dat").string();
    write_file(L2, lines(l2));
    write_file(L1R, lines(l1r));
    write_file(L1C, lines(l1c));
    L2Unit* head = read_L2(L2.c_str());
    read_L1R(L1R.c_str(), head);
    read_L1C(L1C.c_str(), head);
    return head;
}

TEST(SortByPattern, ObservedFirstEachGroupInItsOrder) {
    ScratchDir dir;
    // Level-2 patterns 1, 0, 1, 0 for A, B, C, D (IDs 1 to 4).
    // B's kind-R records r1 (obs), r2 (missing), r3 (obs), tags 1, 2, 3;
    // D's kind-C records c1 (missing), c2 (obs), c3 (missing), c4 (obs).
    L2Unit* head = read_fixture(
        dir, {l2_record("1", "NA", 0), l2_record("2", "1", 0), l2_record("3", "-", 0),
              l2_record("4", "2", 0)},
        {l1_record<KindR>("2", "1", 1), l1_record<KindR>("2", "?", 2), l1_record<KindR>("2", "3", 3)},
        {l1_record<KindC>("4", "NA", 1), l1_record<KindC>("4", "2", 2),
         l1_record<KindC>("4", "*", 3), l1_record<KindC>("4", "4", 4)});
    // The returned head must replace the old one: unit 1 was first but has a missing outcome, so
    // the sorted list starts at unit 2.
    head = sort_by_pattern(head);
    EXPECT_EQ(ids(head), (std::vector<int>{2, 4, 1, 3}));  // B, D, A, C
    const auto units = as_vector(head);
    // Reading prepends, so B's list enters the sort as 3, 2, 1. The observed 3 and 1 keep that
    // order and the missing 2 follows. In the same way D's 4, 3, 2, 1 becomes 4, 2, 3, 1.
    EXPECT_EQ(tags(units[0]->headR), (std::vector<double>{3, 1, 2}));
    EXPECT_EQ(tags(units[1]->headC), (std::vector<double>{4, 2, 3, 1}));
}

// The reference order: a stable partition of the nodes by pattern.
template <class Node>
std::vector<Node*> stable_by_pattern(std::vector<Node*> nodes) {
    // The vector is a by-value copy, so the caller's own order is left as it was.
    std::stable_partition(nodes.begin(), nodes.end(),
                          [](const Node* n) { return n->pattern[0] == '0'; });
    return nodes;
}

// Chains the nodes in vector order and returns the first, or null for an empty vector. Only the
// next pointers change, so the vector still records the original order after the list has been
// sorted. The last next is cleared so that the list ends there.
template <class Node>
Node* link(std::vector<Node*>& nodes) {
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i]->next = nodes[i + 1];
    if (nodes.empty()) return nullptr;
    nodes.back()->next = nullptr;
    return nodes.front();
}

TEST(SortByPattern, StableOnLongListsWithManyEqualKeys) {
    std::mt19937 rng(7);
    const int n = 600;
    std::vector<L2Unit> units(n);
    // A unit draws at most 4 records of each kind, so 4 * n is enough. The nodes are allocated up
    // front because the lists hold pointers into these vectors, which growth would invalidate.
    std::vector<L1UnitR> recsR(4 * n);
    std::vector<L1UnitC> recsC(4 * n);
    std::vector<L2Unit*> order;
    std::vector<std::vector<L1UnitR*>> listR(n);
    std::vector<std::vector<L1UnitC*>> listC(n);
    size_t nextR = 0, nextC = 0;
    for (int j = 0; j < n; ++j) {
        L2Unit* u = &units[j];
        u->id = j;
        // About a third of the units, half of the kind-R records and three quarters of the kind-C
        // records are missing, so both groups hold long runs of equal keys.
        u->pattern[0] = rng() % 3 == 0 ? '1' : '0';
        order.push_back(u);
        for (int r = static_cast<int>(rng() % 5); r > 0; --r) {
            L1UnitR* rec = &recsR[nextR++];
            rec->pattern[0] = rng() % 2 ? '1' : '0';
            listR[j].push_back(rec);
        }
        for (int r = static_cast<int>(rng() % 5); r > 0; --r) {
            L1UnitC* rec = &recsC[nextC++];
            rec->pattern[0] = rng() % 4 == 0 ? '0' : '1';
            listC[j].push_back(rec);
        }
        u->headR = link(listR[j]);
        u->headC = link(listC[j]);
    }
    // Without the shuffle the units would be linked in ascending ID, and a sort that broke ties by
    // ID would pass as stable.
    std::shuffle(order.begin(), order.end(), rng);

    L2Unit* head = sort_by_pattern(link(order));
    // The sort relinks nodes but does not touch the vectors, so order, listR and listC still give
    // the input sequence for the reference partition.
    EXPECT_EQ(as_vector(head), stable_by_pattern(order));
    for (int j = 0; j < n; ++j) {
        EXPECT_EQ(as_vector(units[j].headR), stable_by_pattern(listR[j])) << "unit " << j;
        EXPECT_EQ(as_vector(units[j].headC), stable_by_pattern(listC[j])) << "unit " << j;
    }
}

// One call of select_observed. The matrices are stored by rows, a '0' in the pattern marks an
// observed index, and expected lists just the elements that should be written.
struct SelectCase {
    const char* name;
    const char* pattern;
    char mode;
    int rows, cols;
    std::vector<double> source;
    std::vector<double> expected;
};

class SelectObserved : public testing::TestWithParam<SelectCase> {};

TEST_P(SelectObserved, CopiesTheObservedPart) {
    const SelectCase& c = GetParam();
    // The 16 slots exceed the largest source, 9 elements, and -7.0 occurs in no case, so a write
    // past the result shows up as a changed slot.
    std::vector<double> dest(16, -7.0);
    select_observed(c.source.data(), dest.data(), c.pattern, c.mode, c.rows, c.cols);
    std::vector<double> expected = c.expected;
    expected.resize(dest.size(), -7.0);  // nothing written beyond the result
    EXPECT_EQ(dest, expected);
}

// This matrix is symmetric, so modes 'r' and 'c' both give {1, 9} for pattern "10". The 3 by 3 one
// is not, and tells rows from columns.
const std::vector<double> k2x2 = {4, 1, 1, 9};
const std::vector<double> k3x3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// Mode 'r' keeps the observed rows, 'c' the observed columns, and both 'b' and 'x' restrict the
// two together. For "010" with 'x', rows 0 and 2 crossed with columns 0 and 2 leave 1, 3, 7, 9.
// With nothing observed, no element may be written.
INSTANTIATE_TEST_SUITE_P(
    Modes, SelectObserved,
    testing::Values(SelectCase{"second_of_two_both", "10", 'b', 2, 2, k2x2, {9}},
                    SelectCase{"second_of_two_columns", "10", 'c', 2, 2, k2x2, {1, 9}},
                    SelectCase{"second_of_two_rows", "10", 'r', 2, 2, k2x2, {1, 9}},
                    SelectCase{"first_two_of_three_rows", "001", 'r', 3, 3, k3x3, {1, 2, 3, 4, 5, 6}},
                    SelectCase{"first_two_of_three_columns", "001", 'c', 3, 3, k3x3, {1, 2, 4, 5, 7, 8}},
                    SelectCase{"outer_of_three_both", "010", 'x', 3, 3, k3x3, {1, 3, 7, 9}},
                    SelectCase{"none_observed", "1", 'r', 1, 1, {5}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupObserved, FillsObservedPartsOnly) {
    ScratchDir dir;
    L2Unit* head = read_fixture(
        dir, {l2_record("1", "2.5", 0.5), l2_record("2", "NA", 0.75)},
        {l1_record<KindR>("1", "3.25", 1.5), l1_record<KindR>("1", "NA", 2.5)},
        {l1_record<KindC>("2", "-1.75", -0.5), l1_record<KindC>("2", ".", 1.0)});
    // Reading put the "NA" and "." records at the front of their lists. The sort brings the
    // observed record to the head, which the checks on headR, headC and their next nodes depend
    // on.
    head = sort_by_pattern(head);
    setup_observed(head);
    const L2Unit& u1 = *head;
    const L2Unit& u2 = *head->next;
    EXPECT_EQ(u1.Y2o[0], 2.5);
    // The second entry of each xbetaY row is the position in X2 from which that column of the
    // design is taken.
    for (int k = 0; k < kY; ++k) EXPECT_EQ(u1.X2o[k], u1.X2[ModelProfile::xbetaY[k][1]]);
    EXPECT_EQ(u2.Y2o[0], 0.0);
    for (int k = 0; k < kY; ++k) EXPECT_EQ(u2.X2o[k], 0.0);

    // Observed records: yo, Zo, Zot, Do equal their inputs and ZXo = Zo Xbeta.
    auto check_observed = [](const auto& rec, const double* Xbeta, int q, int p, int k) {
        EXPECT_EQ(rec.yo[0], rec.y[0]);
        for (int i = 0; i < q; ++i) {
            EXPECT_EQ(rec.Zo[i], rec.Z[i]);
            // With one outcome per record Z is a single row, so its transpose holds the same
            // elements in the same order.
            EXPECT_EQ(rec.Zot[i], rec.Z[i]);
        }
        for (int i = 0; i < p; ++i) EXPECT_EQ(rec.Do[i], rec.D[i]);
        for (int j = 0; j < k; ++j) {
            // Xbeta has q rows of k columns. The result is compared exactly, so the terms are
            // added from i = 0 upwards; another order could differ in the last bit.
            double s = 0.0;
            for (int i = 0; i < q; ++i) s += rec.Z[i] * Xbeta[i * k + j];
            EXPECT_EQ(rec.ZXo[j], s) << "column " << j;
        }
    };
    auto check_missing = [](const auto& rec, int q, int k) {
        EXPECT_EQ(rec.yo[0], 0.0);
        for (int i = 0; i < q; ++i) EXPECT_EQ(rec.Zo[i], 0.0);
        for (int j = 0; j < k; ++j) EXPECT_EQ(rec.ZXo[j], 0.0);
    };
    ASSERT_STREQ(u1.headR->pattern, "0");
    check_observed(*u1.headR, u1.XbetaR, KindR::q, KindR::p, kR);
    check_missing(*u1.headR->next, KindR::q, kR);
    ASSERT_STREQ(u2.headC->pattern, "0");
    check_observed(*u2.headC, u2.XbetaC, KindC::q, KindC::p, kC);
    check_missing(*u2.headC->next, KindC::q, kC);
}

// The sv lists live until the program ends; a test releases its own.
struct OwnedList {
    PatternNode* head = nullptr;
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    // Runs also when a failed ASSERT returns early from the test. Copying is deleted because two
    // owners would release the same list twice.
    ~OwnedList() { release_sv_list(head); }
};

// A node whose pattern has no observed element, nval 0, carries none of these matrices, so code
// that walks a list must check before using them.
void expect_matrices_absent(const PatternNode& n) {
    EXPECT_EQ(n.sv, nullptr);
    EXPECT_EQ(n.svInv, nullptr);
    EXPECT_EQ(n.Vrow, nullptr);
    EXPECT_EQ(n.Vcol, nullptr);
    EXPECT_EQ(n.svInvFull, nullptr);
    EXPECT_EQ(n.S, nullptr);
    EXPECT_EQ(n.St, nullptr);
}

std::vector<std::string> patterns_of(PatternNode* list) {
    std::vector<std::string> v;
    for (; list != nullptr; list = list->next) v.push_back(list->pattern);
    return v;
}

TEST(SvLists, AllObservedGivesOneZeroNode) {
    ScratchDir dir;
    L2Unit* head = sort_by_pattern(
        read_fixture(dir, {l2_record("1", "1", 0), l2_record("2", "2", 0)}, {}, {}));
    OwnedList owned;
    // The owner takes the list in the same statement, before any assertion can leave the test.
    PatternNode* list = owned.head = build_L2_svlist(head);
    ASSERT_EQ(patterns_of(list), (std::vector<std::string>{"0"}));
    EXPECT_EQ(list->nval, 1);
    // Building the list leaves the determinant at 0; update_sv is what sets it.
    EXPECT_EQ(list->det, 0.0);
    ASSERT_NE(list->S, nullptr);
    // With the single outcome observed, the selection matrix and its transpose are both the 1 by 1
    // identity.
    EXPECT_EQ(list->S[0][0], 1.0);
    EXPECT_EQ(list->St[0][0], 1.0);
    EXPECT_NE(list->sv, nullptr);
    for (L2Unit* u = head; u != nullptr; u = u->next) EXPECT_EQ(u->patNode, list);
}

TEST(SvLists, AllMissingGivesOneNodeWithoutMatrices) {
    ScratchDir dir;
    L2Unit* head = sort_by_pattern(
        read_fixture(dir, {l2_record("1", "NA", 0), l2_record("2", ".", 0)}, {}, {}));
    OwnedList owned;
    PatternNode* list = owned.head = build_L2_svlist(head);
    ASSERT_EQ(patterns_of(list), (std::vector<std::string>{"1"}));
    EXPECT_EQ(list->nval, 0);
    expect_matrices_absent(*list);
    const double V = 2.0;
    update_sv(list, &V, 1);  // nothing to do for the node
    EXPECT_EQ(list->det, 0.0);
    expect_matrices_absent(*list);
}

TEST(SvLists, MixedPatternsShareNodesInByteOrder) {
    ScratchDir dir;
    L2Unit* head = sort_by_pattern(read_fixture(
        dir, {l2_record("1", "NA", 0), l2_record("2", "1", 0), l2_record("3", "3", 0)},
        {l1_record<KindR>("1", "?", 1), l1_record<KindR>("2", "1", 2), l1_record<KindR>("3", "NA", 3)},
        {l1_record<KindC>("3", "NA", 1), l1_record<KindC>("1", "NA", 2)}));
    OwnedList L2owned, Rowned, Cowned;
    PatternNode* L2list = L2owned.head = build_L2_svlist(head);
    // The records of all units are pooled by kind, so the missing kind-R records of units 1 and 3
    // share one node. The call fills both heads, which is why the lists are read from the owners
    // afterwards.
    build_L1_svlists(head, Rowned.head, Cowned.head);
    PatternNode* Rlist = Rowned.head;
    PatternNode* Clist = Cowned.head;
    EXPECT_EQ(patterns_of(L2list), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(patterns_of(Rlist), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(patterns_of(Clist), (std::vector<std::string>{"1"}));
    for (L2Unit* u = head; u != nullptr; u = u->next) {
        EXPECT_STREQ(u->patNode->pattern, u->pattern);
        for (L1UnitR* r = u->headR; r != nullptr; r = r->next) {
            EXPECT_STREQ(r->patNode->pattern, r->pattern);
            EXPECT_EQ(r->patNode->nval, r->nval);
        }
        // Both kind-C records are missing, so the list has just one node and comparing addresses
        // is enough.
        for (L1UnitC* c = u->headC; c != nullptr; c = c->next) EXPECT_EQ(c->patNode, Clist);
    }
    expect_matrices_absent(*Clist);
}

TEST(UpdateSv, ObservedNodeTakesTheCholeskyInverseAndDeterminant) {
    OwnedList owned;
    // A reference to the owner's head, so each new head returned by add_sv_node is owned at once.
    PatternNode*& list = owned.head;
    PatternNode* node0 = nullptr;
    PatternNode* node1 = nullptr;
    list = add_sv_node(list, node1, "1", 1, 0);
    list = add_sv_node(list, node0, "0", 1, 1);  // goes before "1": the new head
    ASSERT_EQ(list, node0);
    ASSERT_EQ(list->next, node1);
    // With V = 2, (sqrt V)^2 and (1/sqrt V)/sqrt V both differ from V and 1/V
    // in the last bit, so the values show which path produced them.
    const double V = 2.0;
    const double L = std::sqrt(V);
    // The checks below prove something only if these values differ, so the test stops here where
    // rounding makes them equal.
    ASSERT_NE(L * L, V);
    ASSERT_NE((1.0 / L) / L, 1.0 / V);
    update_sv(list, &V, 1);
    // The variance itself is copied, not rebuilt from its factor, so it must equal V to the last
    // bit.
    EXPECT_EQ(node0->sv[0][0], V);
    EXPECT_EQ(node0->Vrow[0][0], V);
    EXPECT_EQ(node0->Vcol[0][0], V);
    EXPECT_EQ(node0->det, L * L);
    EXPECT_EQ(node0->svInv[0][0], (1.0 / L) / L);
    EXPECT_EQ(node0->svInvFull[0][0], (1.0 / L) / L);
    // The node for "1" has nothing observed, so the update passes over it.
    EXPECT_EQ(node1->det, 0.0);
}

TEST(UpdateSv, ZeroVarianceEndsTheRun) {
    PatternNode* node = nullptr;
    PatternNode* list = add_sv_node(nullptr, node, "0", 1, 1);
    const double V = 0.0;
    // Stays empty if update_sv does not throw, and the comparison at the end then fails.
    std::string message;
    try {
        update_sv(list, &V, 1);
    } catch (const Fault& f) {
        message = f.message;
    }
    // The fault is caught first so that this release is still reached; no owner holds this list.
    release_sv_list(list);
    // The text joins two reports in order: the factorization names the row and its zero pivot,
    // then update_sv names the matrix.
    EXPECT_EQ(message,
              "\nRow i = 0 causes singularity with L(i,i)=0.000000, x(i,i)=0.000000 in chol()!\n"
              "\nMatrix, cur->sv in update_sv(), Not Positive Definite!!!\n");
}

}  // namespace
