// Buffered writing of a text file: integers, fixed-point numbers and words,
// formatted with std::to_chars (no locale) into a large buffer.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class TextOut {
public:
    // Creates or truncates the file; a file that cannot be opened is fatal.
    explicit TextOut(const std::string& path);
    ~TextOut();
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    void word(std::string_view text);
    void integer(long long value);
    // value with six decimals, as "%.6f" would print it.
    void fixed6(double value);
    // The shortest decimal that reads back as exactly `value`.
    void exact(double value);
    void space() { put(' '); }
    void newline() { put('\n'); }

    // Writes what is left and closes the file; a write error is fatal.
    void close();

private:
    void put(char c) {
        if (used_ == buf_.size()) drain();
        buf_[used_++] = c;
    }
    char* room(size_t n) {  // at least n free bytes at the returned position
        if (buf_.size() - used_ < n) drain();
        return buf_.data() + used_;
    }
    void drain();

    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<char> buf_;
    size_t used_ = 0;
};
