#include "fit/least_squares.hpp"

#include <ceres/ceres.h>
#include <ceres/covariance.h>
#include <glog/logging.h>

#include <cmath>
#include <exception>
#include <limits>
#include <mutex>

namespace plumex::fit {

namespace {

// Ceres' view of a ResidualFunction: counts the evaluations and keeps an
// exception from crossing the solver.
struct Functor {
  ResidualFunction* function;
  int parameterCount;
  mutable long evaluations = 0;
  mutable std::exception_ptr failure;

  bool operator()(double const* const* parameters, double* residuals) const {
    if (failure) return false;
    ++evaluations;
    try {
      return function->evaluate({parameters[0], static_cast<std::size_t>(parameterCount)},
                                {residuals, static_cast<std::size_t>(function->residualCount())});
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
  }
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

ceres::Solver::Options solverOptions(const SolveOptions& options) {
  ceres::Solver::Options o;
  o.minimizer_type = ceres::TRUST_REGION;
  o.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  o.linear_solver_type = ceres::DENSE_QR;
  o.max_num_iterations = options.maxIterations;
  o.function_tolerance = options.functionTolerance;
  o.parameter_tolerance = options.parameterTolerance;
  o.gradient_tolerance = options.gradientTolerance;
  o.num_threads = 1;
  o.logging_type = ceres::SILENT;
  o.minimizer_progress_to_stdout = false;
  return o;
}

// (J^T J)^-1 by SVD, dropping directions with eigenvalues below 1e-14 of the
// largest (so a value the data cannot separate gets a pseudo-inverse rather
// than a failure).
std::vector<double> covarianceAt(ceres::Problem& problem, double* block, int p) {
  ceres::Covariance::Options options;
  options.algorithm_type = ceres::DENSE_SVD;
  options.null_space_rank = -1;
  options.num_threads = 1;
  options.apply_loss_function = false;
  ceres::Covariance covariance(options);
  std::vector<std::pair<const double*, const double*>> blocks{{block, block}};
  std::vector<double> out(static_cast<std::size_t>(p) * p);
  if (!covariance.Compute(blocks, &problem) || !covariance.GetCovarianceBlock(block, block, out.data())) return {};
  return out;
}

}  // namespace

LocalFit solveFrom(ResidualFunction& function, const std::vector<Parameter>& parameters, std::span<const double> start,
                   const SolveOptions& options) {
  quietSolverLog();
  const int p = static_cast<int>(parameters.size());
  LocalFit fit;
  fit.start.assign(start.begin(), start.end());
  fit.values = fit.start;

  Functor functor{&function, p, 0, nullptr};
  ceres::NumericDiffOptions diff;
  diff.relative_step_size = options.relativeStep;
  auto* cost =
      new ceres::DynamicNumericDiffCostFunction<Functor, ceres::CENTRAL>(&functor, ceres::DO_NOT_TAKE_OWNERSHIP, diff);
  cost->AddParameterBlock(p);
  cost->SetNumResiduals(function.residualCount());

  ceres::Problem problem;
  double* block = fit.values.data();
  problem.AddResidualBlock(cost, nullptr, block);
  for (int i = 0; i < p; ++i) {
    problem.SetParameterLowerBound(block, i, parameters[static_cast<std::size_t>(i)].min);
    problem.SetParameterUpperBound(block, i, parameters[static_cast<std::size_t>(i)].max);
  }

  ceres::Solver::Summary summary;
  ceres::Solve(solverOptions(options), &problem, &summary);
  if (functor.failure) std::rethrow_exception(functor.failure);
  fit.converged = summary.termination_type == ceres::CONVERGENCE;
  fit.termination = summary.message;
  if (summary.termination_type == ceres::FAILURE || !std::isfinite(summary.final_cost)) {
    // No solution from this start (its values were refused): it ranks last.
    fit.sumOfSquares = std::numeric_limits<double>::infinity();
    fit.evaluations = functor.evaluations;
    return fit;
  }
  fit.sumOfSquares = 2 * summary.final_cost;
  fit.covariance = covarianceAt(problem, block, p);
  if (functor.failure) std::rethrow_exception(functor.failure);
  fit.evaluations = functor.evaluations;
  return fit;
}

}  // namespace plumex::fit
