/*
 * Forms the observed information of the general model by adding up Hessians and score outer
 * products over the units. Both entry points copy the estimates into a GeneralPoint and end in
 * sum_general_information, which stops at the first unit that fails. general_information_at first
 * requires v2, sgRR and sgCC to be positive definite, while general_information_of_units tests
 * only the units.
 */
#include "update/general_information.h"

#include <utility>

#include "matrix/cholesky.h"
#include "matrix/fault.h"

namespace mlfs {

long sum_general_information(const Dims& dm, const UnitStore& store, const GeneralPoint& pt,
                             InformationSums& sums) {
    const int npar = dm.npar;
    double* s = sums.s.data();
    for (size_t u = 0; u < store.units.size(); ++u) {
        // s is one work row shared by the units, so its outer product must enter B before the next
        // call. On a failure the terms of earlier units stay in the sums.
        if (!general_unit_score_hessian(dm, store, u, pt, s, sums.H.data())) return static_cast<long>(u);
        for (int i = 0; i < npar; ++i)
            for (int j = i; j < npar; ++j) sums.B[i * npar + j] += s[i] * s[j];
    }
    return -1;
}

namespace {

// Copies onward from the first element, which relies on each matrix standing in one contiguous
// run.
GeneralPoint point_of(const Dims& dm, const ParameterSet& ps) {
    const int d2 = dm.d2, nR = dm.R.nY, nC = dm.C.nY;
    return GeneralPoint{std::vector<double>(ps.alpha[0], ps.alpha[0] + dm.nalpha),
                        std::vector<double>(ps.v2[0], ps.v2[0] + d2 * d2),
                        {std::vector<double>(ps.sgRR[0], ps.sgRR[0] + nR * nR),
                         std::vector<double>(ps.sgCC[0], ps.sgCC[0] + nC * nC)}};
}

}  // namespace

void general_information_of_units(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                                  InformationSums& sums) {
    const long bad = sum_general_information(dm, store, point_of(dm, ps), sums);
    if (bad >= 0)
        fail(FaultKind::numeric, "at the final estimates the covariance of level-2 unit " +
                                     std::to_string(store.units[static_cast<size_t>(bad)].id) +
                                     " is not positive definite");
}

void general_information_at(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                            InformationSums& sums) {
    const int d2 = dm.d2, nR = dm.R.nY, nC = dm.C.nY;
    const GeneralPoint pt = point_of(dm, ps);
    const std::pair<const std::vector<double>*, int> covariances[3] = {
        {&pt.v2, d2}, {&pt.Sig[0], nR}, {&pt.Sig[1], nC}};
    const char* what[3] = {"v2", "sgRR", "sgCC"};
    // The inverse itself is discarded; a return of 0 from pd_inverse is what matters. A matrix of
    // size 0 is passed over.
    for (int i = 0; i < 3; ++i) {
        std::vector<double> inv(covariances[i].first->size());
        if (covariances[i].second > 0 &&
            pd_inverse(covariances[i].first->data(), inv.data(), covariances[i].second) == 0)
            fail(FaultKind::numeric,
                 std::string("at the final estimates ") + what[i] + " is not positive definite");
    }
    general_information_of_units(dm, store, ps, sums);
}

}  // namespace mlfs
