// Calibration against an abstract model: a function from the estimated values
// to the modelled concentrations at the observations. The residuals, the
// multi-start search and the statistics of the best optimum live here; the job,
// its files and the library's evaluation are the caller's (job_model.hpp).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fit/multi_start.hpp"
#include "fit/observations.hpp"
#include "fit/residuals.hpp"

namespace plumex::fit {

/// Modelled concentrations at the observations, out[i] for observation i, for
/// the estimated values in the order of the parameters. One instance per
/// thread; evaluations after the first allocate nothing.
class ConcentrationModel {
 public:
  virtual ~ConcentrationModel() = default;
  /// Returns false when the values are refused (the job fails a check).
  virtual bool concentrations(std::span<const double> values, std::span<double> out) = 0;
  /// Why the last values were refused, for messages ("" when not known).
  virtual std::string refusal() const { return {}; }
  /// True when the concentrations are proportional to value `index` (a
  /// source's strength): the solver then scales them instead of evaluating.
  virtual bool proportionalTo(std::size_t index) const {
    (void)index;
    return false;
  }
};

using ModelFactory = std::function<std::unique_ptr<ConcentrationModel>()>;

/// One estimate with its uncertainty, in the job's units.
struct Estimate {
  double value = 0, se = 0, lower95 = 0, upper95 = 0;
  bool atBound = false;  // within 1e-9 of its range of min or max
};

struct CalibrationSettings {
  ResidualModel residuals;
  MultiStartOptions search;
  Progress progress;  // after each start solved here
};

struct Calibration {
  MultiStartResult search;
  std::vector<double> weights;    // per observation
  std::vector<double> modelled;   // at the best optimum, per observation
  std::vector<double> residuals;  // at the best optimum, per observation
  int used = 0;                   // measured values plus non-detects above their limit
  int nonDetectsAbove = 0;
  int dof = 0;                      // used - estimated values
  double objective = 0;             // sum of the squared residuals
  double rmse = 0;                  // sqrt(objective / used)
  double aic = 0;                   // used ln(objective / used) + 2 p
  bool scaled = false;              // covariance multiplied by objective / dof
  double t975 = 0;                  // Student's t quantile of the intervals
  std::vector<Estimate> estimates;  // per parameter; se NaN without a covariance
  std::vector<double> correlation;  // p x p, row by row; empty without a covariance
};

/// Fits the parameters to the observations. The covariance is scaled by the
/// residual variance objective / dof unless the observations give sd (which
/// then are taken as known). Throws tooling::Failure (status 1) when fewer measured
/// values (with a weight above 0) than parameters are given, and when no start
/// gives a solution, saying why as found at the initial values: the job
/// refuses them, or a weighted residual overflows (naming the observation's line).
Calibration calibrate(const ModelFactory& factory, const Observations& observations,
                      const std::vector<Parameter>& parameters, const CalibrationSettings& settings);

/// The statistics of `best` (fills everything of `out` but `search`).
void describeOptimum(const LocalFit& best, const ModelFactory& factory, const Observations& observations,
                     const std::vector<Parameter>& parameters, const ResidualModel& model, Calibration& out);

/// Pairs (i < j) whose correlation exceeds 0.95 in magnitude.
std::vector<std::pair<int, int>> unidentifiablePairs(const Calibration& calibration);

}  // namespace plumex::fit
