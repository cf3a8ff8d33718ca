/*
 * Condenses a list of files into one 32-bit hash and converts that hash to and from a line of
 * text. The running hash passes from buffer to buffer and file to file, so it depends on the order
 * of the names but not on where one file ends.
 */
#include "data/estimates_checksum.h"

#include <cstdio>

namespace mlfs {

namespace {

constexpr const char* kPrefix = "# estimates fnv1a32 ";

}  // namespace

uint32_t fnv1a32(std::string_view bytes, uint32_t h) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of h.
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

std::optional<uint32_t> hash_of_files(const std::vector<std::string>& names) {
    uint32_t h = 2166136261u;
    for (const std::string& name : names) {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (f == nullptr) return std::nullopt;
        unsigned char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            h = fnv1a32(std::string_view(reinterpret_cast<const char*>(buf), n), h);
        // fread returns 0 at the end of the file and on an error alike, so ferror must be asked
        // before fclose.
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) return std::nullopt;
    }
    return h;
}

std::string estimates_line(uint32_t hash) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    return std::string(kPrefix) + hex + "\n";
}

std::optional<uint32_t> parse_estimates_line(const std::string& line) {
    const std::string prefix = kPrefix;
    // Exactly 8 digits may follow the prefix, so h below cannot overflow.
    if (line.size() != prefix.size() + 8 || line.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    uint32_t h = 0;
    for (size_t i = prefix.size(); i < line.size(); ++i) {
        const char c = line[i];
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else return std::nullopt;
        h = h * 16u + static_cast<uint32_t>(v);
    }
    return h;
}

}  // namespace mlfs
