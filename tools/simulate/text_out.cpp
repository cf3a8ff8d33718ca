/*
 * Collects formatted text in a 4 MiB buffer and passes it to stdio in large blocks. Writers
 * reserve space through room(), which may drain the buffer first, then move used_ past their text.
 */
#include "simulate/text_out.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "simulate/fail.h"

TextOut::TextOut(const std::string& path) : path_(path), buf_(size_t{1} << 22) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) fail("cannot open " + path + " for writing");
}

// Does not drain, so text still buffered reaches the file only if close() ran before.
TextOut::~TextOut() {
    if (file_ != nullptr) std::fclose(file_);
}

void TextOut::drain() {
    if (used_ > 0 && std::fwrite(buf_.data(), 1, used_, file_) != used_)
        fail("cannot write to " + path_);
    used_ = 0;
}

void TextOut::word(std::string_view text) {
    // room() never enlarges the buffer, so text must fit in 4 MiB.
    char* p = room(text.size());
    text.copy(p, text.size());
    used_ += text.size();
}

void TextOut::integer(long long value) {
    char* p = room(24);
    // to_chars returns the end of the digits; its offset from the buffer's start is the new fill.
    used_ = static_cast<size_t>(std::to_chars(p, p + 24, value).ptr - buf_.data());
}

void TextOut::fixed6(double value) {
    // Values of the simulator stay far below 1e300, so 340 bytes always suffice.
    char* p = room(340);
    used_ = static_cast<size_t>(
        std::to_chars(p, p + 340, value, std::chars_format::fixed, 6).ptr - buf_.data());
}

void TextOut::exact(double value) {
    char* p = room(40);
    used_ = static_cast<size_t>(std::to_chars(p, p + 40, value).ptr - buf_.data());
}

void TextOut::close() {
    if (file_ == nullptr) return;
    drain();
    const bool bad = std::ferror(file_) != 0;
    // fclose flushes stdio's own buffer, so it can fail even after every fwrite succeeded.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (bad || !closed) fail("cannot write to " + path_);
}
