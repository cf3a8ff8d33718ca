// The imputed data sets of a run (MLFS_IMPUTE=M): one long file per data
// file, <name>.imp_L2, .imp_L1R and .imp_L1C (none for a run of one kind of
// record), and <name>.imp_theta with each imputation's parameters. A data
// file's long file has a header line, then block .imp = 0 (the data as
// read, NA where an outcome is missing) and blocks 1 .. M, each the file's
// rows in input order: .imp, .id (the row's place in its file, from 1), the
// ID, the outcomes, a 0/1 flag per outcome that says whether it was drawn,
// and the covariates. With MLFS_IMPUTE_OUTPUT=cells each holds only the
// drawn cells: .imp, .id, ID, outcome and value. Numbers have 17
// significant digits, so each is the double that was drawn.
#pragma once

#include <string>
#include <vector>

#include "data/unit_store.h"
#include "fit/worker_pool.h"
#include "impute/imputation.h"
#include "program/impute_request.h"
#include "program/run_names.h"

namespace mlfs {

// The four file names of a run's imputations (three for one kind).
std::vector<std::string> imputation_file_names(const RunNames& names);

// Draws imputations 1 .. M by `plan`, prints a line for each, and puts the
// files into place together once all are written. When an imputation
// cannot be drawn, prints one line that says why and writes none.
void write_imputations(const Dims& dm, const RunNames& names, const UnitStore& store,
                       const ImputeRequest& request, const ImputationPlan& plan, WorkerPool& pool);

// The line that says why no imputation files were written.
void imputations_not_written(const RunNames& names, const ImputeRequest& request,
                             const std::string& why);

}  // namespace mlfs
