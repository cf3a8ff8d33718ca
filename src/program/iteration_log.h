// The console block of every pass and the final report.
#pragma once

#include "fit/count_units.h"
#include "program/output_files.h"
#include "matrix/matrix.h"

// The pass counter: the number of blocks printed so far.
extern int iter;

// Prints the pass header with iter, then adds 1 to iter; then the
// log-likelihoods, Dpar and the current values.
void print_iteration(Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha, double logl,
                     double newlogl, double Dpar);

// The summary on the console and in the report file (with S2I), then the
// final-value files.
void write_report(Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha, Matrix S2I, double logl,
                  double newlogl, double Dpar, const UnitCounts& counts, OutputFiles& files);
