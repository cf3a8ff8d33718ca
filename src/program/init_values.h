#pragma once

#include "matrix/matrix.h"
#include "profile/dims.h"

namespace mlfs {

// Reads v2 (row by row), alpha, sgRR and sgCC as white-space separated
// numbers. Reading stops at the end of the file or at the first item that
// is not a number; values not read keep their zeros. A file that cannot be
// opened or read ends the run.
void read_init(const Dims& dm, const char* file_name, Matrix v2, Matrix sgRR, Matrix sgCC, Matrix alpha);

}  // namespace mlfs
