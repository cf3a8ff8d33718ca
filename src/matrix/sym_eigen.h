// Eigenvalues and eigenvectors of a small symmetric matrix.
#pragma once

#include <vector>

namespace mlfs {

struct SymEigen {
    std::vector<double> values;   // n eigenvalues, ascending
    std::vector<double> vectors;  // n x n row-major; column k is the unit eigenvector of values[k]
};

// Cyclic Jacobi rotations on A (n x n row-major, symmetric; only its upper
// triangle is read). Converges for any symmetric input; meant for the order
// of v2 (at most a few dozen).
SymEigen sym_eigen(const std::vector<double>& A, int n);

}  // namespace mlfs
