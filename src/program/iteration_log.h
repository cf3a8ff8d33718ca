// The console block of every pass and the final report.
#pragma once

#include "fit/count_units.h"
#include "program/output_files.h"
#include "matrix/matrix.h"
#include "profile/dims.h"

namespace mlfs {

// Prints the pass header with iter (the number of blocks printed before
// it), then the log-likelihoods, Dpar and the current values.
void print_iteration(const Dims& dm, Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha, double logl,
                     double newlogl, double Dpar, int iter);

// The summary on the console and in the report file (with S2I), then the
// final-value files; iter is the number of passes.
void write_report(const Dims& dm, Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha, Matrix S2I, double logl,
                  double newlogl, double Dpar, const UnitCounts& counts, int iter,
                  OutputFiles& files);

}  // namespace mlfs
