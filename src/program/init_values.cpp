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
        fail(FaultKind::input, format_message("\nCannot open initial-value file %s!\n", file_name));
    }
    bool more = true;
    int got = 0;
    for (int i = 0; i < d2 && more; ++i)
        for (int j = 0; j < d2 && more; ++j) got += (more = read_number(file, &v2[i][j]));
    for (int k = 0; k < nalpha && more; ++k) got += (more = read_number(file, &alpha[k][0]));
    const int nR = dm.R.nY, nC = dm.C.nY;
    for (int i = 0; i < nR * nR && more; ++i) got += (more = read_number(file, &sgRR[0][i]));
    for (int i = 0; i < nC * nC && more; ++i) got += (more = read_number(file, &sgCC[0][i]));
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        fail(FaultKind::input, format_message("\nCannot read initial-value file %s!\n", file_name));
    }
    // The general model's file holds every number of its layout. The first
    // model's file may end early, leaving the rest as they were, as the seed
    // program's always did: its runs keep their bytes.
    if (dm.general) {
        const int want = d2 * d2 + nalpha + nR * nR + nC * nC;
        if (got < want)
            fail(FaultKind::input,
                 format_message("\nInitial-value file %s holds %d numbers before its first that "
                                "is not one, not the %d of v2 (%d x %d), alpha (%d), sgRR (%d x "
                                "%d) and sgCC (%d x %d)!\n",
                                file_name, got, want, d2, d2, nalpha, nR, nR, nC, nC));
    }
}

}  // namespace mlfs
