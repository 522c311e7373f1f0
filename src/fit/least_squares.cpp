#include "fit/least_squares.hpp"

#include <ceres/ceres.h>
#include <ceres/covariance.h>
#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

namespace plumex::fit {

namespace {

// The evaluations of a ResidualFunction for the solver: counted, an exception
// kept from crossing the solver, and the values the solver sees mapped to the
// job's (ln v for a `log` value while solving).
class Evaluations {
 public:
  Evaluations(ResidualFunction& function, const std::vector<Parameter>& parameters)
      : function_(function), parameters_(parameters), values_(parameters.size()) {}

  ResidualFunction& function() const { return function_; }
  std::size_t size() const { return parameters_.size(); }
  const Parameter& parameter(std::size_t j) const { return parameters_[j]; }
  int residualCount() const { return function_.residualCount(); }
  long count() const { return count_; }
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  // The job's value of the solver's value x of parameter j: exp(x) for a
  // `log` value when `mapped`, held within its bounds (exp(ln max) may round
  // above max).
  double valueOf(std::size_t j, double x, bool mapped) const {
    const Parameter& p = parameters_[j];
    return mapped && p.log ? std::clamp(std::exp(x), p.min, p.max) : x;
  }

  // Evaluates at the solver's values `x`; the job's values are left in
  // values(). The solver asks for the residuals at a point it accepts twice
  // (to judge the step, then with the Jacobian): the second time they are
  // taken from the first.
  bool operator()(const double* x, bool mapped, double* out) {
    for (std::size_t j = 0; j < values_.size(); ++j) values_[j] = valueOf(j, x[j], mapped);
    if (failure_) return false;
    const std::size_t n = static_cast<std::size_t>(function_.residualCount());
    if (held_ && values_ == heldValues_) {
      std::copy(heldResiduals_.begin(), heldResiduals_.end(), out);
      return true;
    }
    held_ = false;
    ++count_;
    try {
      if (!function_.evaluate(values_, {out, n})) return false;
    } catch (...) {
      failure_ = std::current_exception();
      return false;
    }
    heldValues_ = values_;
    heldResiduals_.assign(out, out + n);
    held_ = true;
    return true;
  }
  std::span<const double> values() const { return values_; }

 private:
  ResidualFunction& function_;
  const std::vector<Parameter>& parameters_;
  std::vector<double> values_;
  bool held_ = false;  // the last evaluation: its values and residuals
  std::vector<double> heldValues_, heldResiduals_;
  long count_ = 0;
  std::exception_ptr failure_;
};

// Ceres' view of the residuals. While it iterates (`mapped`), `log` values
// are ln v: they span decades, and a step in ln v is a step of the same
// relative size anywhere in their range; for the covariance the values are the
// job's. The Jacobian comes from forward differences: while iterating only the
// direction of the step depends on it, and the optimum is where the gradient
// vanishes, which their error of about the step's relative size (1.5e-8) moves
// by far less than the precision the solver stops at; the standard errors
// change by as little. A value the concentrations are proportional to needs no
// evaluation of its own (ResidualFunction::residualsScaled).
class DifferencedCost final : public ceres::CostFunction {
 public:
  DifferencedCost(Evaluations& evaluations, double relativeStep, bool mapped)
      : evaluations_(evaluations),
        step_(relativeStep),
        mapped_(mapped),
        point_(evaluations.size()),
        base_(evaluations.size()),
        shifted_(static_cast<std::size_t>(evaluations.residualCount())),
        scaled_(evaluations.size()) {
    set_num_residuals(evaluations.residualCount());
    mutable_parameter_block_sizes()->push_back(static_cast<int>(evaluations.size()));
  }

  bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
    const double* x = parameters[0];
    if (!evaluations_(x, mapped_, residuals)) return false;
    if (jacobians == nullptr || jacobians[0] == nullptr) return true;
    const std::span<const double> values = evaluations_.values();
    std::copy(values.begin(), values.end(), base_.begin());
    // The columns the model gives by scaling first, while its last
    // evaluation is the one at x.
    std::fill(scaled_.begin(), scaled_.end(), false);
    for (std::size_t j = 0; j < evaluations_.size(); ++j) scaled_[j] = column(x, residuals, j, true, jacobians[0]);
    for (std::size_t j = 0; j < evaluations_.size(); ++j)
      if (!scaled_[j] && !column(x, residuals, j, false, jacobians[0])) return false;
    return true;
  }

 private:
  // Column j: a step of the relative size `step_` (of ln v: of v's relative
  // size), forward within the bounds (a value at its upper bound steps down);
  // the quotient divides by the step truly taken. Returns false when
  // `scaledOnly` and the model does not give it by scaling.
  bool column(const double* x, const double* residuals, std::size_t j, bool scaledOnly, double* jacobian) const {
    const Parameter& p = evaluations_.parameter(j);
    const bool log = mapped_ && p.log;
    const std::size_t p_ = evaluations_.size(), n = shifted_.size();
    std::copy(x, x + p_, point_.begin());
    double h = step_ * (log ? 1.0 : (x[j] != 0 ? std::fabs(x[j]) : 1.0));
    if (x[j] + h > (log ? std::log(p.max) : p.max)) h = -h;
    point_[j] = x[j] + h;
    h = point_[j] - x[j];
    const double changed = evaluations_.valueOf(j, point_[j], mapped_);
    if (scaledOnly ? !evaluations_.function().residualsScaled(j, base_, changed, shifted_)
                   : !evaluations_(point_.data(), mapped_, shifted_.data()))
      return false;
    for (std::size_t i = 0; i < n; ++i) jacobian[i * p_ + j] = (shifted_[i] - residuals[i]) / h;
    return true;
  }

  Evaluations& evaluations_;
  double step_;
  bool mapped_;
  mutable std::vector<double> point_, base_, shifted_;
  mutable std::vector<char> scaled_;  // per column: given by scaling
};

// Ceres reports a start whose values are refused through its log (glog) on
// standard error; the fit tells its own outcome, so the log is kept to fatal
// errors.
void quietSolverLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    FLAGS_minloglevel = google::GLOG_FATAL;
    FLAGS_stderrthreshold = google::GLOG_FATAL;
  });
}

ceres::Solver::Options solverOptions(const SolveOptions& options, int residuals, int p) {
  ceres::Solver::Options o;
  o.minimizer_type = ceres::TRUST_REGION;
  o.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  o.linear_solver_type = ceres::DENSE_QR;
  o.max_num_iterations = options.maxIterations;
  o.function_tolerance = functionToleranceFor(options.precision, residuals, p);
  o.parameter_tolerance = options.parameterTolerance;
  o.gradient_tolerance = options.gradientTolerance;
  o.num_threads = 1;
  // With bounds the solver would search along each projected step, with a
  // Jacobian at every trial point; the trust region's own test of the step
  // (its ratio of actual to predicted decrease) keeps the steps sound.
  o.max_num_line_search_step_size_iterations = 0;
  o.logging_type = ceres::SILENT;
  o.minimizer_progress_to_stdout = false;
  return o;
}

// (J^T J)^-1 at `values` by SVD, dropping directions with eigenvalues below
// 1e-14 of the largest (so a value the data cannot separate gets a
// pseudo-inverse rather than a failure).
std::vector<double> covarianceAt(Evaluations& evaluations, std::vector<double> values, double relativeStep) {
  ceres::Problem problem;
  double* block = values.data();
  problem.AddResidualBlock(new DifferencedCost(evaluations, relativeStep, false), nullptr, block);
  ceres::Covariance::Options options;
  options.algorithm_type = ceres::DENSE_SVD;
  options.null_space_rank = -1;
  options.num_threads = 1;
  options.apply_loss_function = false;
  ceres::Covariance covariance(options);
  std::vector<std::pair<const double*, const double*>> blocks{{block, block}};
  std::vector<double> out(values.size() * values.size());
  if (!covariance.Compute(blocks, &problem) || !covariance.GetCovarianceBlock(block, block, out.data())) return {};
  return out;
}

}  // namespace

double functionToleranceFor(double precision, int residuals, int p) {
  return precision * precision / std::max(1, residuals - p);
}

LocalFit solveFrom(ResidualFunction& function, const std::vector<Parameter>& parameters, std::span<const double> start,
                   const SolveOptions& options) {
  quietSolverLog();
  const std::size_t p = parameters.size();
  LocalFit fit;
  fit.start.assign(start.begin(), start.end());
  Evaluations evaluations(function, parameters);

  // The solver's values: ln v for a `log` value, within ln min .. ln max.
  std::vector<double> x(p);
  ceres::Problem problem;
  problem.AddResidualBlock(new DifferencedCost(evaluations, options.relativeStep, true), nullptr, x.data());
  for (std::size_t j = 0; j < p; ++j) {
    const Parameter& q = parameters[j];
    const bool log = q.log;
    x[j] = log ? std::log(start[j]) : start[j];
    problem.SetParameterLowerBound(x.data(), static_cast<int>(j), log ? std::log(q.min) : q.min);
    problem.SetParameterUpperBound(x.data(), static_cast<int>(j), log ? std::log(q.max) : q.max);
  }
  ceres::Solver::Summary summary;
  ceres::Solve(solverOptions(options, function.residualCount(), static_cast<int>(p)), &problem, &summary);
  evaluations.rethrow();
  fit.converged = summary.termination_type == ceres::CONVERGENCE;
  fit.termination = summary.message;
  fit.values = fit.start;
  if (summary.termination_type == ceres::FAILURE || !std::isfinite(summary.final_cost)) {
    // No solution from this start (its values were refused): it ranks last.
    fit.sumOfSquares = std::numeric_limits<double>::infinity();
    fit.evaluations = evaluations.count();
    return fit;
  }
  for (std::size_t j = 0; j < p; ++j) fit.values[j] = evaluations.valueOf(j, x[j], true);
  fit.sumOfSquares = 2 * summary.final_cost;
  fit.covariance = covarianceAt(evaluations, fit.values, options.relativeStep);
  evaluations.rethrow();
  fit.evaluations = evaluations.count();
  return fit;
}

}  // namespace plumex::fit
