// Writing the three result files of the last pass, with the lines of many
// units formed at the same time on the pool and written in list order.
#pragma once

#include <vector>

#include "data/unit_store.h"
#include "program/output_files.h"
#include "fit/worker_pool.h"

namespace mlfs {

// Writes "l2res.out" first, then "l1Rres.out" and "l1Cres.out" in one walk
// over the units, into the open `files` (the caller puts them into place).
void write_result_files(const Dims& dm, const UnitStore& store, const std::vector<double>& uhat,
                        const std::vector<double>& roR, const std::vector<double>& roC,
                        WorkerPool& pool, ResultFiles& files);

}  // namespace mlfs
