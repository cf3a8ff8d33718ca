#include "program/init_values.h"

#include <cstdio>

#include "matrix/fault.h"

namespace mlfs {

namespace {

// One number with %lf; false once the file ends or holds a non-number.
bool read_number(std::FILE* file, double* x) { return std::fscanf(file, "%lf", x) == 1; }

}  // namespace

void read_init(const Dims& dm, const char* file_name, Matrix v2, Matrix sgRR, Matrix sgCC,
               Matrix alpha) {
    const int d2 = dm.d2, nalpha = dm.nalpha;
    std::FILE* file = std::fopen(file_name, "r");
    if (file == nullptr) {
        fail(format_message("\nCannot open initial-value file %s!\n", file_name));
    }
    bool more = true;
    for (int i = 0; i < d2 && more; ++i)
        for (int j = 0; j < d2 && more; ++j) more = read_number(file, &v2[i][j]);
    for (int k = 0; k < nalpha && more; ++k) more = read_number(file, &alpha[k][0]);
    if (more) more = read_number(file, &sgRR[0][0]);
    if (more) read_number(file, &sgCC[0][0]);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        fail(format_message("\nCannot read initial-value file %s!\n", file_name));
    }
}

}  // namespace mlfs
