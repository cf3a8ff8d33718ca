// Writing the three result files of the last pass, with the lines of many
// units formed at the same time on the pool and written in list order.
#pragma once

#include <vector>

#include "data/unit_store.h"
#include "driver/worker_pool.h"

// "l2res.out" first (created, written, closed), then "l1Rres.out" and
// "l1Cres.out" (created in this order, written in one walk over the units,
// closed in this order).
void write_result_files(const UnitStore& store, const std::vector<double>& uhat,
                        const std::vector<double>& roR, const std::vector<double>& roC,
                        WorkerPool& pool);
