// mlfs_unit_varies: which columns of a model matrix are constant within the
// units, through the C interface.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mlfs/mlfs.h"

namespace {

const double kNaN = std::nan("");

// One call and its expected answer. `unit` holds a code from 0 to units - 1 for each row, and
// every column has as many values as `unit`. `varies` has one entry per column: the 0-based row
// that first differs from its unit's first row, or -1 if none does.
struct VariesCase {
    const char* name;
    int units;
    std::vector<int> unit;
    std::vector<std::vector<double>> columns;
    std::vector<int> varies;
};

TEST(UnitVaries, TheFirstRowThatDiffersFromItsUnitsFirstRow) {
    // In the interleaved case unit 0 has rows 0 and 2 (5, 5) and unit 1 has rows 1 and 3 (7, 8),
    // so the answer is row 3. In the case with unused codes, codes 1 to 3 have no rows; rows 0 and
    // 1 share code 4, so only the second column (1, 2) varies, at row 1.
    const std::vector<VariesCase> cases = {
        {"constant in every unit", 2, {0, 0, 1, 1}, {{5, 5, 7, 7}}, {-1}},
        {"varies in the 2nd unit, rows interleaved", 2, {0, 1, 0, 1}, {{5, 7, 5, 8}}, {3}},
        {"the first differing row, not the last", 1, {0, 0, 0}, {{1, 2, 3}}, {1}},
        {"NaN equals NaN", 2, {0, 0, 1, 1}, {{kNaN, kNaN, 1, 1}}, {-1}},
        {"NaN differs from a number", 1, {0, 0}, {{1, kNaN}}, {1}},
        {"a number differs from NaN", 1, {0, 0}, {{kNaN, 1}}, {1}},
        {"-0.0 equals 0.0", 1, {0, 0}, {{0.0, -0.0}}, {-1}},
        {"one row per unit: constant", 3, {2, 0, 1}, {{1, 2, 3}}, {-1}},
        {"columns apart; unused codes", 5, {4, 4, 0}, {{1, 1, 2}, {1, 2, 2}}, {-1, 1}},
        {"no rows", 1, {}, {{}, {}}, {-1, -1}},
        {"no rows, no units", 0, {}, {{}}, {-1}},
        {"no columns", 1, {0, 0}, {}, {}},
    };
    for (const VariesCase& c : cases) {
        const int n = static_cast<int>(c.unit.size()), p = static_cast<int>(c.columns.size());
        std::vector<double> X;
        // The matrix is passed column by column: the value of row i in column j is at X[j * n +
        // i].
        for (const auto& col : c.columns) X.insert(X.end(), col.begin(), col.end());
        // -7 is neither a row nor the -1 of a constant column, so an entry that the call leaves
        // unwritten fails the comparison.
        std::vector<int> varies(static_cast<size_t>(p), -7);
        mlfs_error* e = nullptr;
        // With no rows or no columns X is empty and its data() may be null, yet these calls must
        // succeed too.
        ASSERT_EQ(mlfs_unit_varies(n, p, X.data(), c.unit.data(), c.units, varies.data(), &e),
                  MLFS_OK)
            << c.name << ": " << mlfs_error_message(e);
        EXPECT_EQ(varies, c.varies) << c.name;
    }
}

// Each call breaks one rule and is otherwise valid, so the exact message shows which check
// answered.
TEST(UnitVaries, ArgumentsOutOfRangeAreArgumentFaults) {
    const double X[] = {1, 2, 3};
    // The codes of `unit` fit units = 3. `bad` is passed with units = 2, where its last code, 2,
    // is one too many; the message counts rows from 1 and so names row 3, while `varies` counts
    // from 0.
    const int unit[] = {0, 2, 1}, bad[] = {0, 1, 2};
    int varies[1];
    struct Case {
        int n, p;
        const double* X;
        const int* unit;
        int units;
        int* varies;
        std::string message;
    };
    const std::vector<Case> cases = {
        {-1, 1, X, unit, 3, varies,
         "n = -1, p = 1 and units = 3: n and p must be 0 or more, and units 1 or more when there "
         "are rows"},
        {3, -2, X, unit, 3, varies,
         "n = 3, p = -2 and units = 3: n and p must be 0 or more, and units 1 or more when there "
         "are rows"},
        {3, 1, X, unit, 0, varies,
         "n = 3, p = 1 and units = 0: n and p must be 0 or more, and units 1 or more when there "
         "are rows"},
        {3, 1, nullptr, unit, 3, varies, "X, unit or varies is NULL"},
        {3, 1, X, nullptr, 3, varies, "X, unit or varies is NULL"},
        {3, 1, X, unit, 3, nullptr, "X, unit or varies is NULL"},
        {3, 1, X, bad, 2, varies, "row 3 has the unit code 2: the codes run from 0 to units - 1 (1)"},
    };
    for (const Case& c : cases) {
        // Reset for every call, as each failure hands back its own error object, which is freed
        // after its message has been copied into a string.
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_unit_varies(c.n, c.p, c.X, c.unit, c.units, c.varies, &e),
                  MLFS_ERROR_ARGUMENT);
        EXPECT_EQ(std::string(mlfs_error_message(e)), c.message);
        mlfs_error_free(e);
    }
    // The lower end of the range: with units = 1 the only valid code is 0, so the -1 at index 1 is
    // reported as row 2 with 0 as the upper limit.
    const int negative[] = {0, -1, 0};
    mlfs_error* e = nullptr;
    EXPECT_EQ(mlfs_unit_varies(3, 1, X, negative, 1, varies, &e), MLFS_ERROR_ARGUMENT);
    EXPECT_EQ(std::string(mlfs_error_message(e)),
              "row 2 has the unit code -1: the codes run from 0 to units - 1 (0)");
    mlfs_error_free(e);
}

}  // namespace
