// Reading and writing whole files in tests.
#pragma once

#include <filesystem>
#include <string>

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
