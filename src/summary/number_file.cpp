/*
 * Turns the text files of a run into checked numbers. A file is read whole, refused if blank,
 * split into tokens with their line numbers, and each token is converted before the count is
 * compared with what the profile expects. Each failure is thrown as a SummaryError that names the
 * file, so a caller gets a complete result or none.
 */
#include "summary/number_file.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "data/number_text.h"
#include "summary/summary_error.h"

namespace mlfs {

namespace {

// The cast is needed because std::isspace is undefined for a negative char, which a byte above 127
// can be.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Items are counted from 1 across the text passed in, while the line comes from the token.
[[noreturn]] void not_a_number(const std::string& name, const TextToken& t, size_t item,
                               const char* what) {
    throw SummaryError(name + ": item " + std::to_string(item) + " (line " +
                       std::to_string(t.line) + ") is " + quoted_token(t.text) + ", not " + what);
}

}  // namespace

std::string read_text_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw SummaryError("cannot open " + name);
    std::ostringstream text;
    // An empty file comes back as an empty string: inserting nothing sets the fail bit of text,
    // not of in. check_not_empty then gives the message.
    text << in.rdbuf();
    if (in.bad()) throw SummaryError("cannot read " + name);
    return text.str();
}

void check_not_empty(const std::string& name, const std::string& text) {
    for (char c : text)
        if (!is_space(c)) return;
    throw SummaryError(name +
                       " is empty: the run that created it stopped before its end (a fatal "
                       "condition leaves the output files empty; its message is in the run's "
                       "console output)");
}

std::vector<double> read_numbers(const std::string& name, int count, const std::string& shape) {
    std::string text = read_text_file(name);
    check_not_empty(name, text);
    return numbers_of_text(name, text, count, shape);
}

std::vector<double> numbers_of_text(const std::string& name, const std::string& text, int count,
                                    const std::string& shape, int first_line) {
    const std::vector<TextToken> tokens = text_tokens(text, first_line);
    std::vector<double> values;
    values.reserve(tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
        const TextToken& t = tokens[k];
        double x = 0;
        // The two failing cases need no break, since not_a_number does not return.
        switch (read_decimal(t.text, x)) {
            case DecimalRead::ok: break;
            case DecimalRead::not_a_number: not_a_number(name, t, k + 1, "a number");
            case DecimalRead::not_finite: not_a_number(name, t, k + 1, "a finite number");
        }
        values.push_back(x);
    }
    // Compared after the loop, so a bad token is reported ahead of a wrong count.
    if (values.size() != static_cast<size_t>(count))
        throw SummaryError(name + " holds " + std::to_string(values.size()) +
                           " numbers, but a run writes " + std::to_string(count) + " there (" +
                           shape + "): the file is truncated or from another profile");
    return values;
}

int read_pass_count(const std::string& name) {
    std::string text = read_text_file(name);
    check_not_empty(name, text);
    const std::vector<TextToken> tokens = text_tokens(text);
    if (tokens.size() != 1)
        throw SummaryError(name + " holds " + std::to_string(tokens.size()) +
                           " items, but a run writes one there (the number of passes)");
    const std::string t(tokens[0].text);
    // Nine digits reach at most 999,999,999, which fits a 32-bit int, so atoi below cannot
    // overflow. A sign or a decimal point fails the digit test.
    bool digits = !t.empty() && t.size() <= 9;
    for (char c : t) digits = digits && is_digit(c);
    if (!digits) not_a_number(name, tokens[0], 1, "a number of passes");
    return std::atoi(t.c_str());
}

}  // namespace mlfs
