/*
 * Runs the active-set method for non-negative least squares. Each outer iteration computes the
 * gradient A^T (b - A x) and frees the active variable with the largest component above the
 * tolerance. The inner loop then solves the unconstrained problem on the free (passive) set with
 * passiveSolution. When some free value is not positive, it moves x only part of the way and
 * returns the variables that reached 0 to the active set. The method converges when no active
 * gradient exceeds the tolerance. If the iteration cap comes first, the current x is returned with
 * converged false.
 */
#include "fit/nnls.hpp"

#include <vector>

namespace plumex::fit {

namespace {

// Least squares on the columns marked in `passive`; the others are 0.
Eigen::VectorXd passiveSolution(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, const std::vector<bool>& passive) {
  // Columns are collected in increasing order, so z(k) maps back to out(columns[k]).
  std::vector<Eigen::Index> columns;
  for (Eigen::Index j = 0; j < A.cols(); ++j)
    if (passive[static_cast<std::size_t>(j)]) columns.push_back(j);
  Eigen::MatrixXd Ap(A.rows(), static_cast<Eigen::Index>(columns.size()));
  for (std::size_t k = 0; k < columns.size(); ++k) Ap.col(static_cast<Eigen::Index>(k)) = A.col(columns[k]);
  // Column-pivoting QR still gives a least-squares solution when the chosen columns are nearly
  // dependent.
  Eigen::VectorXd z = Ap.colPivHouseholderQr().solve(b);
  Eigen::VectorXd out = Eigen::VectorXd::Zero(A.cols());
  for (std::size_t k = 0; k < columns.size(); ++k) out(columns[k]) = z(static_cast<Eigen::Index>(k));
  return out;
}

}  // namespace

NnlsResult nnls(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, double tolerance) {
  const Eigen::Index n = A.cols();
  // A negative tolerance selects the default. When A^T b is 0, the tolerance and the first
  // gradient are both 0, so no variable is freed and x stays 0.
  if (tolerance < 0) tolerance = 1e-12 * (A.transpose() * b).norm();
  NnlsResult result;
  result.x = Eigen::VectorXd::Zero(n);
  std::vector<bool> passive(static_cast<std::size_t>(n), false);
  // The cap bounds outer iterations only: n = 4 gives 22.
  const int cap = 3 * static_cast<int>(n) + 10;
  for (int iteration = 0; iteration < cap; ++iteration) {
    // Outer loop: free the active variable with the largest gradient.
    Eigen::VectorXd w = A.transpose() * (b - A * result.x);
    Eigen::Index best = -1;
    for (Eigen::Index j = 0; j < n; ++j)
      if (!passive[static_cast<std::size_t>(j)] && w(j) > tolerance && (best < 0 || w(j) > w(best))) best = j;
    if (best < 0) {
      result.converged = true;
      return result;
    }
    passive[static_cast<std::size_t>(best)] = true;
    // Inner loop: step towards the unconstrained solution on the passive set
    // until it is feasible, dropping the variables that reach 0.
    while (true) {
      Eigen::VectorXd z = passiveSolution(A, b, passive);
      double alpha = 1;
      bool feasible = true;
      for (Eigen::Index j = 0; j < n; ++j)
        if (passive[static_cast<std::size_t>(j)] && z(j) <= 0) {
          feasible = false;
          // alpha is the largest fraction of the step from x to z that keeps every free value at
          // or above 0: x(j) = 2, z(j) = -2 gives 0.5.
          alpha = std::min(alpha, result.x(j) / (result.x(j) - z(j)));
        }
      if (feasible) {
        result.x = z;
        break;
      }
      result.x += alpha * (z - result.x);
      for (Eigen::Index j = 0; j < n; ++j)
        if (passive[static_cast<std::size_t>(j)] && result.x(j) <= 1e-15 * result.x.cwiseAbs().maxCoeff()) {
          passive[static_cast<std::size_t>(j)] = false;
          result.x(j) = 0;
        }
    }
  }
  return result;
}

}  // namespace plumex::fit
