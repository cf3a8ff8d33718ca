// Sorting by missingness pattern and extraction of the observed parts.
#pragma once

#include "data/records.h"

// Stable sort of the level-2 list and of every level-1 list by pattern
// (byte order: observed before missing). Returns the new head.
L2Unit* sort_by_pattern(L2Unit* head);

// Fills the observed parts of every unit and record with nval > 0.
void setup_observed(L2Unit* head);

// Copies the observed part of a row-major source with rows of `cols`
// entries: mode 'r' the observed rows, 'c' the observed columns of `rows`
// rows, any other mode the observed rows and columns.
void select_observed(const double* source, double* destination, const char* pattern, char mode,
                     int rows, int cols);

// block (m x m) = identity.
void mat_identity(double* block, int m);
