// Buffered white-space separated tokens of a data file, with the ordinal of
// the record being read, so that every error can name file and record.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace mlfs {

class TokenReader {
public:
    // Opens the file; a file that cannot be opened ends the run.
    explicit TokenReader(const char* file_name);
    ~TokenReader();
    TokenReader(const TokenReader&) = delete;
    TokenReader& operator=(const TokenReader&) = delete;

    // The next token, or false at the end of the file. The view lives until
    // the next call. A read error ends the run. A token longer than
    // kMaxToken characters (no number or ID is; a file of NUL bytes or other
    // binary data can be) is consumed whole but only its first kMaxToken
    // characters are returned, with truncated() set.
    bool next(std::string_view& token);
    bool truncated() const { return truncated_; }
    static constexpr size_t kMaxToken = 1 << 20;

    const char* file_name() const { return name_.c_str(); }
    long record = 0;  // 1-based ordinal of the record being read

private:
    bool fill();  // reads more bytes after end_; false at end of file
    std::string name_;
    std::FILE* file_ = nullptr;
    std::vector<char> buf_;
    size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    bool truncated_ = false;
    std::string long_token_;  // the kept part of a truncated token
};

// The six standard white-space characters.
inline bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');  // \t \n \v \f \r are 9 to 13
}

}  // namespace mlfs
