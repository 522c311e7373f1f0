// The release history: with the transport values fixed, the concentration of
// each step of a specified source histogram, estimated from the observations.
//
// The modelled concentrations are linear in the step concentrations c:
// m = G c, where column k of G is the response to a source that is 1 during
// step k and 0 otherwise (the last step is open-ended). With weights W
// (diagonal) the estimate minimises
//
//   |W (G c - d)|^2 + lambda |L c|^2   subject to c >= 0,
//
// L the first differences of neighbouring steps (a rough history costs), solved
// as non-negative least squares of the stacked system [W G; sqrt(lambda) L].
// lambda is chosen by generalised cross-validation,
//
//   GCV(lambda) = n |W (G c - d)|^2 / (n - tr A)^2,
//   A = W G_F (G_F^T W^2 G_F + lambda L_F^T L_F)^-1 G_F^T W,
//
// over the steps F left free by the constraint, on a grid of lambda in steps
// of a quarter decade. The uncertainty of each step comes from the posterior
// covariance sigma^2 (G^T W^2 G + lambda L^T L)^-1 (the constraint not taken
// into account), sigma^2 = |W (G c - d)|^2 / (n - tr A), or 1 when the
// observations give their standard deviations.
#pragma once

#include <Eigen/Dense>
#include <vector>

namespace plumex::fit {

struct LCurvePoint {
  double lambda = 0;
  double misfit = 0;     // |W (G c - d)|
  double roughness = 0;  // |L c|
  double gcv = 0;
};

struct HistoryEstimate {
  std::vector<double> concentration, se, lower95, upper95;  // per step; lower95 >= 0
  double lambda = 0;
  double misfit = 0;           // |W (G c - d)|^2
  double effectiveValues = 0;  // tr A
  double sigma2 = 1;
  std::vector<LCurvePoint> lcurve;
};

/// `G` n x m (rows: observations, columns: steps), `d` the measured values,
/// `w` their weights. `knownSd`: the weights are 1/sd (sigma^2 = 1).
/// `decades` of lambda below and above tr(G^T W^2 G) / m are searched.
/// Throws tooling::Failure (status 1) when no lambda gives a finite score (values or
/// weights so large that the misfit overflows).
HistoryEstimate estimateHistory(const Eigen::MatrixXd& G, const Eigen::VectorXd& d, const Eigen::VectorXd& w,
                                bool knownSd, double decadesBelow = 10, double decadesAbove = 3);

/// The first-difference matrix, (m - 1) x m.
Eigen::MatrixXd firstDifferences(Eigen::Index m);

}  // namespace plumex::fit
