/*
 * Turns four environment variables into an ImputeRequest. An unset one leaves the struct's
 * default, while a set one must be valid, so an empty value ends the run like any other bad one.
 * whole_number checks the two numbers digit by digit against a bound given by the caller.
 */
#include "program/impute_request.h"

#include <cstdlib>
#include <cstring>

#include "matrix/fault.h"

namespace mlfs {

namespace {

// A whole number of decimal digits no greater than `most`.
bool whole_number(const char* text, uint64_t most, uint64_t& value) {
    value = 0;
    if (*text == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        // Tests value * 10 + digit > most without forming a product that could wrap, which matters
        // for the seed's bound of UINT64_MAX. With most = 10000, the last digit of 10001 compares
        // 1000 with 9999 / 10 = 999 and is refused; that of 10000 compares 1000 with 1000 and
        // passes. The bound must be at least 9, or most - digit could wrap.
        if (value > (most - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

ImputeRequest impute_request() {
    ImputeRequest r;
    const char* m = std::getenv("MLFS_IMPUTE");
    const char* seed = std::getenv("MLFS_IMPUTE_SEED");
    const char* method = std::getenv("MLFS_IMPUTE_METHOD");
    const char* output = std::getenv("MLFS_IMPUTE_OUTPUT");
    uint64_t value = 0;
    if (m != nullptr) {
        // Zero is refused because M = 0 stands for no imputations, which is asked for by leaving
        // the variable unset.
        if (!whole_number(m, kMaxImputations, value) || value < 1)
            fail(FaultKind::input,
                 format_message("\nMLFS_IMPUTE=\"%.40s\" is not a number of imputations: give a whole "
                                "number from 1 to %d, or leave it unset!\n",
                                m, kMaxImputations));
        r.M = static_cast<int>(value);
    }
    if (seed != nullptr) {
        if (!whole_number(seed, UINT64_MAX, value))
            fail(FaultKind::input,
                 format_message("\nMLFS_IMPUTE_SEED=\"%.40s\" is not a seed: give a whole number from 0 "
                                "to 18446744073709551615!\n",
                                seed));
        r.seed = value;
    }
    if (method != nullptr) {
        if (std::strcmp(method, "proper") == 0)
            r.method = ImputeMethod::proper;
        else if (std::strcmp(method, "fixed") == 0)
            r.method = ImputeMethod::fixed;
        else
            fail(FaultKind::input,
                 format_message("\nMLFS_IMPUTE_METHOD=\"%.40s\" is not a method: give proper (parameters "
                                "drawn for each imputation, the default) or fixed (the estimates)!\n",
                                method));
    }
    if (output != nullptr) {
        if (std::strcmp(output, "cells") == 0)
            r.cells_only = true;
        else if (std::strcmp(output, "long") != 0)
            fail(FaultKind::input,
                 format_message("\nMLFS_IMPUTE_OUTPUT=\"%.40s\" is not an output: give long (every cell "
                                "of every data set, the default) or cells (only the drawn cells)!\n",
                                output));
    }
    return r;
}

}  // namespace mlfs
