// The numbers of a result file of a run, as text: its white-space separated
// tokens with their lines, and the plain decimal numbers the programs
// write (%15.10f, %24.16e), each read to the nearest double.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mlfs {

struct TextToken {
    std::string_view text;  // a view into the text split
    int line;               // from the first line's number on
};

// The tokens of `text`, separated by the six standard white-space
// characters; `first_line` is the number of its first line.
std::vector<TextToken> text_tokens(std::string_view text, int first_line = 1);

enum class DecimalRead { ok, not_a_number, not_finite };

// A plain decimal number: a sign, digits with an optional point, an
// optional exponent. Unlike strtod it refuses nan, inf and hexadecimal
// forms, which the programs never write; a number beyond the doubles is
// not_finite. Writes x only when ok.
DecimalRead read_decimal(std::string_view token, double& x);

// A token as a message shows it: its first 20 bytes, then "...", with the
// bytes outside printable ASCII written as \xNN, in double quotes.
std::string quoted_token(std::string_view token);

// The shape of the lines of a unit result file, `fields` tokens each
// (separated by blanks, tabs or carriage returns).
struct LineFields {
    long lines = 0;            // complete lines
    long bad_line = 0;         // the first line of another count of tokens (from 1), or 0
    int bad_fields = 0;        // the tokens of that line
    bool ends_in_line = true;  // the last byte is a line end (or the text is empty)
};
LineFields line_fields(std::string_view text, int fields);

}  // namespace mlfs
