#include "update/general_information.h"

namespace mlfs {

long sum_general_information(const Dims& dm, const UnitStore& store, const GeneralPoint& pt,
                             InformationSums& sums) {
    const int npar = dm.npar;
    double* s = sums.s.data();
    for (size_t u = 0; u < store.units.size(); ++u) {
        if (!general_unit_score_hessian(dm, store, u, pt, s, sums.H.data())) return static_cast<long>(u);
        for (int i = 0; i < npar; ++i)
            for (int j = i; j < npar; ++j) sums.B[i * npar + j] += s[i] * s[j];
    }
    return -1;
}

}  // namespace mlfs
