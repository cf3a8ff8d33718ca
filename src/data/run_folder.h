// What a finished run of an estimator program left in its folder, read
// back: the report's counts and log-likelihoods, the pass count, the final
// values, S2I, the two covariance files of MLFS_SE=observed when present
// (each checked to belong to the final values), and the unit result files
// (checked against the report's counts). The numbers are the doubles the
// files' decimal text stands for, so that the same file reads as the same
// doubles here, in mlfs_summary and in the front ends.
#pragma once

#include <string>
#include <vector>

#include "data/report_head.h"
#include "profile/model_sizes.h"

namespace mlfs {

// The lines of l1Rres.out or l1Cres.out: per observed record (one with an
// observed outcome), in the program's order of units and records, the ID
// of its unit, its nY outcomes and its nY residuals as written (a missing
// outcome of the general model stands as -0.0000000000, its residual as 0).
struct RecordResults {
    std::vector<int> id;
    std::vector<double> y, residual;  // n x nY each, row by row
};

struct RunFolder {
    ReportHead report;
    std::vector<std::string> report_lines;  // all of the report, for the lines after its head
    int passes = 0;                         // the .itr file
    // The final values, row by row: alpha (nalpha), v2 (d2 x d2), sgRR
    // (nYR x nYR), sgCC (nYC x nYC; empty with nYC 0); S2I npar x npar.
    std::vector<double> alpha, v2, sgRR, sgCC, S2I;
    // The covariance files of MLFS_SE=observed (npar x npar each), when
    // both are there; else empty, and `absent` names the ones missing.
    std::vector<double> observed, robust;
    std::string absent;
    // l2res.out: per unit, in the program's order of units, its ID, its
    // nY2 level-2 outcomes as written and uhat (d2).
    std::vector<int> unit_id;
    std::vector<double> Y2, uhat;
    RecordResults R, C;  // C empty with nYC 0
};

// Reads the run of the profile named `stem` (its files <stem>.out,
// <stem>.alp, ...) with the sizes `m` in the folder `dir`. Throws a Fault
// (matrix/fault.h) whose message names the file (as dir/file) and says
// what is wrong with it.
RunFolder read_run_folder(const ModelSizes& m, const std::string& stem, const std::string& dir);

}  // namespace mlfs
