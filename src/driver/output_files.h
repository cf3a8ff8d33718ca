// Creating and closing output files; a file that cannot be created or fully
// written ends the run with a message that names it.
#pragma once

#include <cstdio>

std::FILE* create_output_file(const char* file_name);
void close_output_file(std::FILE* file, const char* file_name);

// The seven files of the run, opened at start-up in this order and written
// only by the report.
struct OutputFiles {
    std::FILE* report;
    std::FILE* alp;
    std::FILE* sgRR;
    std::FILE* sgCC;
    std::FILE* v2;
    std::FILE* S2I;
    std::FILE* itr;
};

OutputFiles open_output_files();
void close_output_files(OutputFiles& files);
