/*
 * Gives whole-program tests the names of a run's files, copies of its inputs, and readers for what
 * it leaves behind. The name lists follow the build's ModelProfile, and copy_inputs and the folder
 * checks draw on the same lists.
 */
#include "run_helpers.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "profile/model_profile.h"

using namespace mlfs;

std::vector<std::string> input_files() {
    return {ModelProfile::file_L2, ModelProfile::file_L1R, ModelProfile::file_L1C,
            ModelProfile::file_init};
}

std::vector<std::string> output_files() {
    return {ModelProfile::file_out,  ModelProfile::file_alp, ModelProfile::file_sgRR,
            ModelProfile::file_sgCC, ModelProfile::file_v2,  ModelProfile::file_S2I,
            ModelProfile::file_itr};
}

std::vector<std::string> result_files() { return {"l2res.out", "l1Rres.out", "l1Cres.out"}; }

std::filesystem::path fixture_dir() {
    return std::filesystem::path(MLFS_SOURCE_DIR) / "tests" / "program" / "fixtures" /
           ModelProfile::name;
}

void copy_inputs(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const std::string& f : input_files())
        std::filesystem::copy_file(from / f, to / f,
                                   std::filesystem::copy_options::overwrite_existing);
}

std::set<std::string> files_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Reading stops at the first token that is not a number; a file that cannot be opened gives an
// empty vector.
std::vector<double> read_numbers(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<double> v;
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

std::string first_difference(const std::string& expected, const std::string& actual) {
    if (expected == actual) return "";
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; ++line) {
        bool ge = static_cast<bool>(std::getline(e, le));
        bool ga = static_cast<bool>(std::getline(a, la));
        if (!ge && !ga)
            return "the texts differ only in their last line end";
        if (!ge || !ga || le != la)
            return "line " + std::to_string(line) + ": expected \"" + (ge ? le : "<end>") +
                   "\", got \"" + (ga ? la : "<end>") + "\"";
    }
}

std::vector<PassBlock> pass_blocks(const std::string& console) {
    // Static, so the pattern is compiled once. A block that departs from this layout by one
    // character is skipped without an error, and the result is just shorter.
    static const std::regex block(
        "\nIter\\. # (\\d+)\n======================\n\nnewlogl: (\\S+), logl: (\\S+), "
        "newlogl-logl: (\\S+), Dpar: (\\S+)\n");
    std::vector<PassBlock> out;
    for (std::sregex_iterator it(console.begin(), console.end(), block), end; it != end; ++it)
        out.push_back({std::stoi((*it)[1]), (*it)[2], (*it)[3], (*it)[4], (*it)[5]});
    return out;
}
