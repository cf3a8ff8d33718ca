// The checks of a table of rows in memory (the C interface's tables): a
// fault names the table, the row (from 1) and the ID.
#pragma once

#include <string>

namespace mlfs {

// An input Fault: "Row <row + 1> (ID <id>) of the <table>: <what>!".
[[noreturn]] void fail_table_row(const char* table, int row, int id, const std::string& what);
// An array that a table of n rows needs for its columns (none when n or
// columns is 0).
void need_table_array(const void* array, int n, int columns, const char* table, const char* what);
// The covariates x[0 .. columns) of a row must be finite numbers, as in a
// data file; `name` says which ("covariate w").
void check_finite_covariates(const double* x, int columns, const char* table, int row, int id,
                             const char* name);

}  // namespace mlfs
