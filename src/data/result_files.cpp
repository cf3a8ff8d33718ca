#include "data/result_files.h"

#include <cstdio>

#include "driver/output_files.h"
#include "matrix/ops.h"

void write_l2res(const UnitStore& store, const std::vector<double>& uhat) {
    std::FILE* file = create_output_file("l2res.out");
    double row[1 + d2];
    for (size_t u = 0; u < store.units.size(); ++u) {
        std::fprintf(file, "%d ", store.units[u].id);
        row[0] = store.units[u].Y2;
        for (int i = 0; i < d2; ++i) row[1 + i] = uhat[u * d2 + static_cast<size_t>(i)];
        mat_fprint(file, row, 1, 1 + d2);
    }
    close_output_file(file, "l2res.out");
}

void write_l1res(const UnitStore& store, const std::vector<double>& roR,
                 const std::vector<double>& roC) {
    std::FILE* fileR = create_output_file("l1Rres.out");
    std::FILE* fileC = create_output_file("l1Cres.out");
    for (const UnitData& u : store.units) {
        for (int r = u.firstR; r < u.firstR + u.n1Rval; ++r) {
            double row[2] = {store.recR[static_cast<size_t>(r)].y, roR[static_cast<size_t>(r)]};
            std::fprintf(fileR, "%d ", u.id);
            mat_fprint(fileR, row, 1, 2);
        }
        for (int c = u.firstC; c < u.firstC + u.n1Cval; ++c) {
            double row[2] = {store.recC[static_cast<size_t>(c)].y, roC[static_cast<size_t>(c)]};
            std::fprintf(fileC, "%d ", u.id);
            mat_fprint(fileC, row, 1, 2);
        }
    }
    close_output_file(fileR, "l1Rres.out");
    close_output_file(fileC, "l1Cres.out");
}
