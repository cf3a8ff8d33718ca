/*
 * Raises input faults for a table held in memory: the checks return quietly on good data, and the
 * covariate check passes its text to the row fault, which adds table, row and ID.
 */
#include "data/table_checks.h"

#include <cmath>

#include "matrix/fault.h"

namespace mlfs {

void fail_table_row(const char* table, int row, int id, const std::string& what) {
    fail(FaultKind::input,
         format_message("\nRow %d (ID %d) of the %s: %s!\n", row + 1, id, table, what.c_str()));
}

void need_table_array(const void* array, int n, int columns, const char* table, const char* what) {
    if (n > 0 && columns > 0 && array == nullptr)
        fail(FaultKind::input,
             format_message("\nThe %s has %d rows but no array of %s!\n", table, n, what));
}

void check_finite_covariates(const double* x, int columns, const char* table, int row, int id,
                             const char* name) {
    // Stops at the first bad column; j = 2 is reported as number 3.
    for (int j = 0; j < columns; ++j)
        if (!std::isfinite(x[j]))
            fail_table_row(table, row, id,
                           format_message("%s %d is %f, not a finite number", name, j + 1, x[j]));
}

}  // namespace mlfs
