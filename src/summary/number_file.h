// Reading the final-value files of a run: whole files of numbers, checked for
// their count and for tokens that are not numbers.
#pragma once

#include <string>
#include <vector>

namespace mlfs {

// The whole content of the file `name`; throws SummaryError when it cannot
// be opened or read.
std::string read_text_file(const std::string& name);

// The numbers of the file `name`, which must hold exactly `count` decimal
// numbers separated by white space; `shape` says what they are (for example
// "5 rows of 5") in the message about a wrong count. An empty file, a wrong
// count and a token that is not a decimal number throw SummaryError.
std::vector<double> read_numbers(const std::string& name, int count, const std::string& shape);

// The same for `text`, a part of the file `name` that begins in its line
// `first_line`.
std::vector<double> numbers_of_text(const std::string& name, const std::string& text, int count,
                                    const std::string& shape, int first_line = 1);

// The number of passes from the file `name`: one non-negative integer.
int read_pass_count(const std::string& name);

// Throws SummaryError when `text`, the content of `name`, holds nothing but
// white space: the run that opened the file stopped before writing it.
void check_not_empty(const std::string& name, const std::string& text);

}  // namespace mlfs
