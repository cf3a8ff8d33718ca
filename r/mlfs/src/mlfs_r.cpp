// The package's entry points into the estimator's C interface.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "mlfs/mlfs.h"

extern "C" {

SEXP mlfs_r_version() { return Rf_mkString(mlfs_version()); }

static const R_CallMethodDef kCalls[] = {
    {"mlfs_r_version", reinterpret_cast<DL_FUNC>(&mlfs_r_version), 0},
    {nullptr, nullptr, 0}};

void R_init_mlfs(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, kCalls, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
