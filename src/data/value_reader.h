// Reading the three kinds of token of a data record: IDs, covariates and
// outcome values (which may be missing).
#pragma once

#include <string_view>
#include <vector>

#include "data/token_reader.h"

namespace mlfs {

// Stored in place of every missing outcome value.
inline constexpr double MISSING_VALUE = -1e-38;

// A whole token as the readers take a number (as formatted input's %lf
// would): true with x set for a finite number, false for any other token.
bool read_number(std::string_view token, double& x);

// The numbers of the white-space separated tokens of the file `path`, in
// order, each read as read_number reads it, NaN for a token that is not a
// finite number. A file that cannot be opened or read throws its Fault.
std::vector<double> read_number_file(const char* path);

// Reads the ID that starts the next record; false at the end of the file.
// Starts a new record ordinal.
bool read_record_id(TokenReader& in, int& id);

// Reads a covariate; the file may not end here.
void read_covariate(TokenReader& in, double& x);

// Reads an outcome value. A token that begins with a digit, or with a sign
// or point not standing alone, is a number ('0' returned); a lone sign or
// point, or a token that begins with any other character, is a missing mark
// (MISSING_VALUE stored, '1' returned).
char read_value(TokenReader& in, double& x);

}  // namespace mlfs
