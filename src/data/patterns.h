// The observed parts of a row-major block, chosen by a pattern.
#pragma once

namespace mlfs {

// Copies the observed part of a row-major source with rows of `cols`
// entries: mode 'r' the observed rows, 'c' the observed columns of `rows`
// rows, any other mode the observed rows and columns.
void select_observed(const double* source, double* destination, const char* pattern, char mode,
                     int rows, int cols);

// block (m x m) = identity.
void mat_identity(double* block, int m);

}  // namespace mlfs
