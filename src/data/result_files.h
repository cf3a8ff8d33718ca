// The per-unit result files of the last pass: "l2res.out" (ID, Y2, uhat) and
// "l1Rres.out" / "l1Cres.out" (ID, yo, ro of every observed record). Each
// line is the ID with "%d " and the numbers with "%15.10f ", as mat_fprint
// writes a row. The lines of a unit are formed apart from the writing, so
// that several threads can form the lines of different units.
#pragma once

#include <string>
#include <vector>

#include "data/unit_store.h"

namespace mlfs {

// Appends unit u's line of "l2res.out"; uhat_u holds its d2 means.
void append_l2res_line(const Dims& dm, const UnitStore& store, size_t u, const double* uhat_u, std::string& out);

// Appends unit u's lines of "l1Rres.out" to outR and of "l1Cres.out" to
// outC; roR and roC hold the residuals of all records (store order).
void append_l1res_lines(const Dims& dm, const UnitStore& store, size_t u, const std::vector<double>& roR,
                        const std::vector<double>& roC, std::string& outR, std::string& outC);

}  // namespace mlfs
