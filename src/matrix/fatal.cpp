/*
 * Flushes standard output, then ends the process with status 1.
 */
#include "matrix/fatal.h"

#include <cstdio>
#include <cstdlib>

void fatal_exit() {
    std::fflush(stdout);
    std::exit(1);
}
