/*
 * Flushes standard output first, so earlier text precedes the error message.
 */
#include "simulate/fail.h"

#include <cstdio>
#include <cstdlib>

void fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "mlfs_simulate: %s\n", message.c_str());
    std::exit(1);
}
