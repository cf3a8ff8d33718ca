/*
 * Splits text into tokens, converts decimal numbers and checks the shape of a table's lines.
 * read_decimal tests the whole token against a small grammar before it calls strtod, so strtod's
 * wider syntax does not decide what is accepted. The tokens are views, so the text must outlive
 * them.
 */
#include "data/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "data/token_reader.h"

namespace mlfs {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits on either side of the point count together: "5.", ".5" and "-1.5e+3" pass, while ".",
// "1e" and an empty token fail.
bool is_decimal_number(std::string_view t) {
    size_t i = 0;
    const size_t n = t.size();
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

}  // namespace

std::vector<TextToken> text_tokens(std::string_view text, int line) {
    std::vector<TextToken> tokens;
    size_t i = 0;
    while (i < text.size()) {
        if (is_space(text[i])) {
            if (text[i] == '\n') ++line;
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        tokens.push_back({text.substr(start, i - start), line});
    }
    return tokens;
}

DecimalRead read_decimal(std::string_view token, double& x) {
    if (!is_decimal_number(token)) return DecimalRead::not_a_number;
    // strtod needs a terminating null byte, which a view into a longer text does not have.
    const std::string text(token);
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    // ERANGE may also report underflow, so infinity is tested as well: 1e400 is refused, while
    // 1e-400 is accepted with the tiny or zero value strtod returns.
    if (errno == ERANGE && std::isinf(v)) return DecimalRead::not_finite;
    x = v;
    return DecimalRead::ok;
}

std::string quoted_token(std::string_view token) {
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

LineFields line_fields(std::string_view text, int fields) {
    LineFields s;
    int in_line = 0;
    bool in_field = false;
    for (const char c : text) {
        if (c == '\n') {
            ++s.lines;
            // Only the first bad line is kept, and an empty line counts as 0 tokens. With fields =
            // 3, "1 2 3\n4 5\n" gives bad_line 2 and bad_fields 2.
            if (in_line != fields && s.bad_line == 0) {
                s.bad_line = s.lines;
                s.bad_fields = in_line;
            }
            in_line = 0;
            in_field = false;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            in_field = false;
        } else if (!in_field) {
            in_field = true;
            ++in_line;
        }
    }
    // Text after the last line end is neither counted nor checked above; this flag is the only
    // sign of it.
    s.ends_in_line = text.empty() || text.back() == '\n';
    return s;
}

}  // namespace mlfs
