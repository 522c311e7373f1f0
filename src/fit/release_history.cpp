/*
 * For each smoothing weight lambda on a grid, solveFor solves the stacked non-negative system and
 * scores it by generalised cross-validation. estimateHistory scans quarter decades around a scale
 * taken from the data and records every point in lcurve. It keeps the lowest score, derives sigma2
 * and the covariance from the unconstrained normal matrix, and reports 1.96 se bounds with the
 * lower bound clipped at 0.
 */
#include "fit/release_history.hpp"

#include <cmath>
#include <limits>

#include "fit/nnls.hpp"
#include "tooling/failure.hpp"

namespace plumex::fit {

namespace {

struct Solution {
  Eigen::VectorXd c;
  LCurvePoint point;
  // The trace of the influence matrix over the free steps; it stays 0 when no step is free.
  double trace = 0;
};

// The smoothed non-negative solution for one lambda and its GCV score.
Solution solveFor(const Eigen::MatrixXd& WG, const Eigen::VectorXd& Wd, const Eigen::MatrixXd& L, double lambda) {
  const Eigen::Index n = WG.rows(), m = WG.cols();
  Eigen::MatrixXd A(n + L.rows(), m);
  // Stacking sqrt(lambda) L over a zero right-hand side makes |A c - b|^2 equal |WG c - Wd|^2 +
  // lambda |L c|^2.
  A << WG, std::sqrt(lambda) * L;
  Eigen::VectorXd b = Eigen::VectorXd::Zero(n + L.rows());
  b.head(n) = Wd;
  Solution s;
  s.c = nnls(A, b).x;

  // Influence matrix over the free steps.
  std::vector<Eigen::Index> free;
  // Only steps with c > 0 count as free; steps held at 0 by the constraint add nothing to the
  // trace.
  for (Eigen::Index j = 0; j < m; ++j)
    if (s.c(j) > 0) free.push_back(j);
  if (!free.empty()) {
    Eigen::MatrixXd GF(n, static_cast<Eigen::Index>(free.size())), LF(L.rows(), GF.cols());
    for (std::size_t k = 0; k < free.size(); ++k) {
      GF.col(static_cast<Eigen::Index>(k)) = WG.col(free[k]);
      LF.col(static_cast<Eigen::Index>(k)) = L.col(free[k]);
    }
    Eigen::MatrixXd GtG = GF.transpose() * GF;
    Eigen::MatrixXd H = GtG + lambda * LF.transpose() * LF;
    // By the cyclic property, tr(H^-1 GF^T GF) equals tr(GF H^-1 GF^T), the trace of the influence
    // matrix, so the n x n matrix is never formed.
    s.trace = H.ldlt().solve(GtG).trace();
  }
  s.point.lambda = lambda;
  s.point.misfit = (WG * s.c - Wd).norm();
  s.point.roughness = (L * s.c).norm();
  // With n = 5 and trace 2, dof = 3 and gcv = 5 misfit^2 / 9. A dof of 0 or less scores infinity,
  // so that lambda is never chosen.
  const double dof = static_cast<double>(n) - s.trace;
  s.point.gcv = dof > 0 ? static_cast<double>(n) * s.point.misfit * s.point.misfit / (dof * dof)
                        : std::numeric_limits<double>::infinity();
  return s;
}

}  // namespace

Eigen::MatrixXd firstDifferences(Eigen::Index m) {
  // Clamping m - 1 at 0 gives m = 1 a 0 x 1 matrix, so a single step has no roughness.
  Eigen::MatrixXd L = Eigen::MatrixXd::Zero(std::max<Eigen::Index>(m - 1, 0), m);
  for (Eigen::Index i = 0; i + 1 < m; ++i) {
    L(i, i) = -1;
    L(i, i + 1) = 1;
  }
  return L;
}

HistoryEstimate estimateHistory(const Eigen::MatrixXd& G, const Eigen::VectorXd& d, const Eigen::VectorXd& w,
                                bool knownSd, double decadesBelow, double decadesAbove) {
  const Eigen::MatrixXd WG = w.asDiagonal() * G;
  const Eigen::VectorXd Wd = w.cwiseProduct(d);
  const Eigen::MatrixXd L = firstDifferences(G.cols());
  // The mean diagonal of WG^T WG, which makes the lambda grid relative to the size of the weighted
  // data.
  const double scale = (WG.transpose() * WG).trace() / static_cast<double>(G.cols());

  HistoryEstimate out;
  Solution best;
  best.point.gcv = std::numeric_limits<double>::infinity();
  // The defaults, 10 decades below and 3 above, give 53 values. The 1e-9 slack keeps the top end
  // against rounding.
  for (double e = -decadesBelow; e <= decadesAbove + 1e-9; e += 0.25) {
    Solution s = solveFor(WG, Wd, L, scale * std::pow(10.0, e));
    out.lcurve.push_back(s.point);
    if (s.point.gcv < best.point.gcv) best = s;
  }
  // best is replaced only by a strictly smaller score, so an empty c means every score was
  // infinite.
  if (best.c.size() != G.cols())
    tooling::refuse("the release history has no solution: no smoothing weight gives a finite cross-validation score");
  out.lambda = best.point.lambda;
  out.misfit = best.point.misfit * best.point.misfit;
  out.effectiveValues = best.trace;
  const double dof = static_cast<double>(G.rows()) - best.trace;
  out.sigma2 = knownSd ? 1.0 : (dof > 0 ? out.misfit / dof : std::numeric_limits<double>::quiet_NaN());

  Eigen::MatrixXd H = WG.transpose() * WG + out.lambda * L.transpose() * L;
  Eigen::MatrixXd covariance = out.sigma2 * H.ldlt().solve(Eigen::MatrixXd::Identity(G.cols(), G.cols()));
  for (Eigen::Index k = 0; k < G.cols(); ++k) {
    // A negative diagonal from rounding is clipped to 0 before the square root.
    const double c = best.c(k), se = std::sqrt(std::max(covariance(k, k), 0.0));
    out.concentration.push_back(c);
    out.se.push_back(se);
    // c = 1 with se = 1 gives a lower bound of 0 instead of -0.96, and an upper bound of 2.96.
    out.lower95.push_back(std::max(0.0, c - 1.96 * se));
    out.upper95.push_back(c + 1.96 * se);
  }
  return out;
}

}  // namespace plumex::fit
