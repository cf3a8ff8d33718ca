#include "summary/number_file.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "summary/summary_error.h"

namespace mlfs {

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `t` is a plain decimal number: sign, digits with an optional point,
// optional exponent. Unlike strtod this refuses nan, inf and hexadecimal
// forms, which the estimator never writes.
bool is_decimal_number(const std::string& t) {
    size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && is_digit(t[i])) ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < n && is_digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == n;
}

struct Token {
    std::string text;
    int line;
};

std::vector<Token> split_tokens(const std::string& text, int line = 1) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        if (is_space(text[i])) {
            if (text[i] == '\n') ++line;
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        tokens.push_back({text.substr(start, i - start), line});
    }
    return tokens;
}

// A token as a message shows it: its first 20 bytes, then "...", with bytes
// outside printable ASCII written as \xNN.
std::string quoted(const std::string& token) {
    constexpr size_t shown = 20;
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t i = 0; i < token.size() && i < shown; ++i) {
        const auto c = static_cast<unsigned char>(token[i]);
        if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (token.size() > shown) out += "...";
    return out + "\"";
}

[[noreturn]] void not_a_number(const std::string& name, const Token& t, size_t item,
                               const char* what) {
    throw SummaryError(name + ": item " + std::to_string(item) + " (line " +
                       std::to_string(t.line) + ") is " + quoted(t.text) + ", not " + what);
}

}  // namespace

std::string read_text_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) throw SummaryError("cannot open " + name);
    std::ostringstream text;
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
    std::vector<Token> tokens = split_tokens(text, first_line);
    std::vector<double> values;
    values.reserve(tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (!is_decimal_number(t.text)) not_a_number(name, t, k + 1, "a number");
        errno = 0;
        double x = std::strtod(t.text.c_str(), nullptr);
        if (errno == ERANGE && std::isinf(x)) not_a_number(name, t, k + 1, "a finite number");
        values.push_back(x);
    }
    if (values.size() != static_cast<size_t>(count))
        throw SummaryError(name + " holds " + std::to_string(values.size()) +
                           " numbers, but a run writes " + std::to_string(count) + " there (" +
                           shape + "): the file is truncated or from another profile");
    return values;
}

int read_pass_count(const std::string& name) {
    std::string text = read_text_file(name);
    check_not_empty(name, text);
    std::vector<Token> tokens = split_tokens(text);
    if (tokens.size() != 1)
        throw SummaryError(name + " holds " + std::to_string(tokens.size()) +
                           " items, but a run writes one there (the number of passes)");
    const std::string& t = tokens[0].text;
    bool digits = !t.empty() && t.size() <= 9;
    for (char c : t) digits = digits && is_digit(c);
    if (!digits) not_a_number(name, tokens[0], 1, "a number of passes");
    return std::atoi(t.c_str());
}

}  // namespace mlfs
