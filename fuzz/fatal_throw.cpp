// Replaces src/matrix/fatal.cpp in the fuzz build only: the caller has
// printed its message; instead of std::exit(1) the run unwinds to the fuzz
// target, which checks the message and cleans up.
#include "fatal_throw.h"

#include <cstdio>

#include "matrix/fatal.h"

void fatal_exit() {
    std::fflush(stdout);
    throw FatalExit{1};
}
