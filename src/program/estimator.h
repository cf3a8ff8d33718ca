#pragma once

#include "profile/dims.h"
#include "program/run_names.h"

namespace mlfs {

// The whole run in the current directory: start-up, scoring passes while the
// log-likelihood rises by more than 1e-6, close-down. Returns 0; every fatal
// condition ends the program with status 1 on the way.
// `program` names the program in the message of a console that cannot be
// written; `reml_allowed` says whether MLFS_REML=1 may ask for REML
// (program/reml_mode.h).
int run_estimator(const Dims& dm, const RunNames& names, const char* program, bool reml_allowed = false);

// With the address space nearly used up by the program itself, even the
// exception of a failed allocation cannot be made: a start without a little
// memory to spare prints the message of a run that runs out of memory
// ("Out of memory while starting <program>!") and returns false.
bool room_to_start(const char* program);

}  // namespace mlfs
