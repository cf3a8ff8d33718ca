// Checks of a library fit before its first pass, with messages in the
// user's terms (the names the caller gave the columns, else generic ones):
// a model that the data cannot identify is refused here, not by the matrix
// dump of the first pass's information matrix. The programs do not run
// them: their fatal stops keep their bytes.
#pragma once

#include <string>
#include <vector>

#include "data/unit_store.h"
#include "profile/column_names.h"

namespace mlfs {

// Each outcome of the first model observed in some unit or record: else the
// general model's message, the tables standing for the files.
void check_outcomes_observed(const Dims& dm, const UnitStore& store, const char* L2,
                             const char* R, const char* C);

// Before the first pass: at least npar units with data (S2, the sum of the
// units' outer products of scores, has rank at most their number), and no
// random slope of a z-covariate that is constant within every unit (among
// a unit's observed records). Fails with the first fault found.
void check_start(const Dims& dm, const UnitStore& store, const ColumnNames& names);

// For the matrix dump of a first pass (`fault`, as the programs print it),
// what it means and what to do: for S2, the information matrix; for the
// cross-products of the fixed terms (DD) and of the means' terms (XX); and
// for the start values (v2, sgRR, sgCC), naming the columns where the
// caller gave their names. Empty for any other fault.
std::string first_pass_message(const std::string& fault, const ColumnNames& names);

}  // namespace mlfs
