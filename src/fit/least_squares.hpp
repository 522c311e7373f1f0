// The least-squares problem of one start: Levenberg-Marquardt with bounds
// (Ceres Solver), derivatives by forward differences with steps relative to
// each value, and the covariance of the estimates at the optimum.
//
// This is the only translation unit that includes Ceres' headers.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace plumex::fit {

/// One estimated value, in the job's units. `log`: the value is positive and
/// spans decades; its start points are spread evenly in log and its interval is
/// formed in log (exp(ln v ± t se / v)).
struct Parameter {
  std::string name;
  double initial = 0, min = 0, max = 0;
  bool log = false;
};

/// The weighted residuals as a function of the estimated values. One instance
/// per thread.
class ResidualFunction {
 public:
  virtual ~ResidualFunction() = default;
  virtual int residualCount() const = 0;
  /// Fills `residuals`. Returns false when the values are refused (they make
  /// the job fail a check); the solver then tries a shorter step.
  virtual bool evaluate(std::span<const double> values, std::span<double> residuals) = 0;
  /// The residuals at `values` with value `index` changed to `changed`,
  /// found without evaluating the model where the model allows it (its
  /// concentrations proportional to that value); false where it does not.
  /// Valid only right after evaluate(values) returned true.
  virtual bool residualsScaled(std::size_t index, std::span<const double> values, double changed,
                               std::span<double> residuals) {
    (void)index, (void)values, (void)changed, (void)residuals;
    return false;
  }
};

/// When the solver stops. Near the optimum the objective exceeds its least
/// value S by S d^2 / (n - p) for estimates d standard errors away (the
/// covariance scaled by S / (n - p)); the solver stops once an iteration
/// lowers the objective by less than precision^2 / (n - p) of itself, and as
/// it converges faster than linearly the estimates then lie within
/// `precision` standard errors of the optimum. Data without noise have
/// standard errors near 0: the values' relative change below
/// parameterTolerance stops the solver there.
struct SolveOptions {
  int maxIterations = 200;
  double precision = 1e-5;            // in standard errors of the estimates
  double parameterTolerance = 1e-10;  // relative change of the values
  double gradientTolerance = 1e-20;
  double relativeStep = 1.4901161193847656e-08;  // of the forward differences (of ln v for a `log` value): 2^-26
};

/// The solver's threshold of the relative change of the objective for
/// `residuals` residuals and `p` values: precision^2 / max(1, residuals - p).
double functionToleranceFor(double precision, int residuals, int p);

/// The outcome of one start.
struct LocalFit {
  std::vector<double> start, values;
  double sumOfSquares = 0;  // sum of the squared residuals at `values`; infinite when
                            // the start's values were refused
  bool converged = false;
  std::string termination;  // the solver's own words
  long evaluations = 0;     // evaluations of the residual function
  /// (J^T J)^-1 at `values`, p x p row by row (a pseudo-inverse where J is
  /// rank deficient); empty when it could not be computed. Not scaled by the
  /// residual variance.
  std::vector<double> covariance;
};

/// Solves from `start` within the bounds. Rethrows any exception the residual
/// function throws.
LocalFit solveFrom(ResidualFunction& function, const std::vector<Parameter>& parameters, std::span<const double> start,
                   const SolveOptions& options);

}  // namespace plumex::fit
