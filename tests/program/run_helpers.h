// Shared by the tests that run the whole program in a scratch folder.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// The four input files and the ten output files of a complete run.
std::vector<std::string> input_files();
std::vector<std::string> output_files();  // the seven opened at start-up
std::vector<std::string> result_files();  // the three per-unit files

// The stored run of this build's profile, and copying its four input files.
std::filesystem::path fixture_dir();
void copy_inputs(const std::filesystem::path& from, const std::filesystem::path& to);

// The names of the files in dir.
std::set<std::string> files_in(const std::filesystem::path& dir);

// All white-space separated numbers of a file.
std::vector<double> read_numbers(const std::filesystem::path& path);

// "" when a == b, else the first line where they differ, quoted from both.
std::string first_difference(const std::string& expected, const std::string& actual);

// One console block of a pass: "Iter. # n" and its second line.
struct PassBlock {
    int counter;
    std::string newlogl, logl, diff, Dpar;  // as printed
};
std::vector<PassBlock> pass_blocks(const std::string& console);
