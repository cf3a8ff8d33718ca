// The programs' stored whole runs (tests/program/fixtures) that the tests
// of the C interface fit and read, and the bytes of a file.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace api_test {

inline const std::filesystem::path kRoot = MLFS_SOURCE_DIR;

struct Profile {
    const char* fixture;      // tests/program/fixtures/<fixture>
    const char* description;  // from the root
};
inline const Profile kProfiles[] = {
    {"sim", "profiles/sim.profile"},
    {"L1Cw8Rw1R2A", "profiles/L1Cw8Rw1R2A.profile"},
    {"test_mixed", "tests/profiles/test_mixed.profile"},
    {"test_now2", "tests/profiles/test_now2.profile"},
    {"test_ri", "tests/profiles/test_ri.profile"},
    {"test_design", "tests/profiles/test_design.profile"},
};

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace api_test
