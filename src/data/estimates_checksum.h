// What ties a covariance file to the estimates it belongs to: its first
// line holds the 32-bit FNV-1a hash of the bytes of the final-value files
// of alpha, sgRR, sgCC and v2, one after the other, as the run wrote them.
// A reader hashes the final-value files it finds and compares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mlfs {

// FNV-1a of `bytes`, going on from the hash `h` of the bytes before them.
uint32_t fnv1a32(std::string_view bytes, uint32_t h = 2166136261u);

// FNV-1a of the bytes of the files `names`, in that order; nothing when one
// of them cannot be read.
std::optional<uint32_t> hash_of_files(const std::vector<std::string>& names);

// "# estimates fnv1a32 " and the hash in 8 lower-case hexadecimal digits,
// with the line end: the first line of a covariance file.
std::string estimates_line(uint32_t hash);

// The hash of a first line made by estimates_line (without its line end),
// or nothing when `line` is not such a line.
std::optional<uint32_t> parse_estimates_line(const std::string& line);

}  // namespace mlfs
