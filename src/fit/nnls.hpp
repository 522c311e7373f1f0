// Non-negative least squares: minimise |A x - b| subject to x >= 0, by the
// active-set method of Lawson and Hanson (Solving Least Squares Problems,
// 1974, chapter 23). Debian's Eigen 3.4 has no NNLS of its own.
#pragma once

#include <Eigen/Dense>

namespace plumex::fit {

struct NnlsResult {
  Eigen::VectorXd x;
  bool converged = false;  // false when the iteration cap (3 n) was reached
};

/// `tolerance`: a gradient component at or below it does not free a variable
/// (default: 1e-12 times |A^T b|, so a zero solution stays zero).
NnlsResult nnls(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, double tolerance = -1);

}  // namespace plumex::fit
