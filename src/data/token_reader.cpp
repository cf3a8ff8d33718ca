/*
 * Cuts a file into white-space separated tokens over one growing buffer, whose unread bytes run
 * from begin_ up to end_. next() skips white space, measures a token and calls fill() whenever the
 * token touches end_, because its rest may still be in the file. fill() can move or reallocate the
 * bytes, so the scan keeps offsets and forms its pointers anew after each call.
 */
#include "data/token_reader.h"

#include <cstring>

#include "data/input_errors.h"

namespace mlfs {

TokenReader::TokenReader(const char* file_name) : name_(file_name), buf_(1 << 16) {
    file_ = std::fopen(file_name, "r");
    if (file_ == nullptr) fail_cannot_open(file_name);
}

TokenReader::~TokenReader() {
    if (file_ != nullptr) std::fclose(file_);
}

bool TokenReader::fill() {
    if (eof_) return false;
    if (begin_ > 0) {  // keep the unread tail at the front
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // Full at this point means that one unfinished token takes the whole buffer. Without more room
    // fread would be asked for 0 bytes, and its 0 taken for the end of the file.
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    if (got == 0) {
        if (std::ferror(file_)) fail_cannot_read(name_.c_str());
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool TokenReader::next(std::string_view& token) {
    truncated_ = false;
    for (;;) {  // skip white space
        const char* p = buf_.data() + begin_;
        const char* const e = buf_.data() + end_;
        while (p < e && is_space(*p)) ++p;
        begin_ = static_cast<size_t>(p - buf_.data());
        if (begin_ < end_) break;
        begin_ = end_ = 0;
        if (!fill()) return false;
    }
    size_t len = 0;
    for (;;) {
        const char* const b = buf_.data() + begin_;
        const char* p = b + len;
        const char* const e = buf_.data() + end_;
        while (p < e && !is_space(*p)) ++p;
        len = static_cast<size_t>(p - b);
        if (begin_ + len < end_) break;
        if (len > kMaxToken) {
            // Keep the head, drop the rest of the token as it streams by.
            long_token_.assign(buf_.data() + begin_, kMaxToken);
            truncated_ = true;
            begin_ = end_ = 0;
            for (;;) {
                if (!fill()) break;
                size_t i = 0;
                while (i < end_ && !is_space(buf_[i])) ++i;
                begin_ = i;
                if (i < end_) break;
                begin_ = end_ = 0;
            }
            token = std::string_view(long_token_);
            return true;
        }
        // At the end of the file the bytes held so far are the last token, so the file need not
        // end in white space.
        if (!fill()) break;
    }
    token = std::string_view(buf_.data() + begin_, len);
    begin_ += len;
    return true;
}

}  // namespace mlfs
