#include "summary/run_values.h"

#include <string>

#include "summary/number_file.h"
#include "summary/result_check.h"
#include "summary/summary_error.h"

namespace mlfs {

namespace {

std::string rows_of(int rows, int cols) {
    return std::to_string(rows) + (rows == 1 ? " row of " : " rows of ") + std::to_string(cols);
}

}  // namespace

RunValues read_run(const RunLayout& L) {
    RunValues v;
    v.header = read_report_header(L.file_out);
    v.passes = read_pass_count(L.file_itr);
    if (v.passes != v.header.iter)
        throw SummaryError(L.file_itr + " gives " + std::to_string(v.passes) + " passes but " +
                           L.file_out + " reports " + std::to_string(v.header.iter) +
                           ": the files come from different runs");
    v.alpha = read_numbers(L.file_alp, L.nalpha, rows_of(L.nalpha, 1));
    v.sgRR = read_numbers(L.file_sgRR, L.nYR * L.nYR, rows_of(L.nYR, L.nYR));
    // One kind of record: a run writes no sgCC (and removes one of an
    // earlier run), so one lying here is not of this run.
    if (L.nYC > 0) v.sgCC = read_numbers(L.file_sgCC, L.nYC * L.nYC, rows_of(L.nYC, L.nYC));
    v.v2 = read_numbers(L.file_v2, L.d2 * L.d2, rows_of(L.d2, L.d2));
    v.S2I = read_numbers(L.file_S2I, L.npar * L.npar, rows_of(L.npar, L.npar));
    check_result_files(L, v.header);
    v.se = choose_se(L, v.S2I, v.header.J, SeKind::opg);
    return v;
}

}  // namespace mlfs
