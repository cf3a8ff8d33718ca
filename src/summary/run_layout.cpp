/*
 * Derives what a reader of a run's output needs from a profile description. shape_of supplies the
 * dimensions, and parameter_labels builds the names from that same shape, so sizes and labels
 * agree; file names are the profile's name plus a suffix.
 */
#include "summary/run_layout.h"

#include "profile/shape.h"

namespace mlfs {

RunLayout layout_of(const ProfileDescription& d) {
    const Shape s = shape_of(d);

    RunLayout L;
    L.profile = d.name;
    L.file_out = d.name + ".out";
    L.file_alp = d.name + ".alp";
    L.file_sgRR = d.name + ".sgRR";
    L.file_sgCC = d.name + ".sgCC";
    L.file_v2 = d.name + ".v2";
    L.file_S2I = d.name + ".S2I";
    L.file_itr = d.name + ".itr";
    L.file_vcov_observed = d.name + ".vcov_observed";
    L.file_vcov_robust = d.name + ".vcov_robust";
    L.nW2 = d.nW2;
    L.nY2 = s.nY2;
    L.nYR = s.nYR;
    L.nYC = s.nYC;
    L.nalpha = s.nalpha;
    L.d2 = s.d2;
    L.nv2 = s.nv2;
    L.npar = s.npar;
    L.nsR = s.nsR;
    L.nsC = s.nsC;

    ParameterLabels labels = parameter_labels(s);
    // labels is a local that is given up here, so its vectors move without copying the strings.
    L.params = std::move(labels.param);
    L.v2_row = std::move(labels.v2_row);
    L.outcome_R = std::move(labels.outcome_R);
    L.outcome_C = std::move(labels.outcome_C);
    return L;
}

}  // namespace mlfs
