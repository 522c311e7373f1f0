/*
 * Fits parameters to observations by wrapping a concentration model as a residual function for the
 * multi-start solver, then derives statistics at the best optimum. calibrate computes the
 * per-observation weights once, checks that enough weighted measured values exist, and hands
 * multiStart a factory of ObservationResiduals. Each instance owns its own model but shares the
 * observations, residual model and weights by reference, so those must outlive the search. With no
 * optimum, noSolution re-evaluates the initial values to say why; otherwise describeOptimum
 * re-evaluates the best values to fill residuals, fit statistics, standard errors and
 * correlations.
 */
#include "fit/calibration.hpp"

#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>

#include "tooling/failure.hpp"
#include "tooling/text.hpp"

namespace plumex::fit {

namespace {

// The residuals of the observations for a concentration model.
class ObservationResiduals final : public ResidualFunction {
 public:
  // Observations, residual model and weights are held by reference and must outlive this object;
  // modelled_ and scaled_ are sized once to the observation count, so later evaluations reuse
  // them.
  ObservationResiduals(std::unique_ptr<ConcentrationModel> model, const Observations& observations,
                       const ResidualModel& residuals, const std::vector<double>& weights)
      : model_(std::move(model)),
        observations_(observations),
        residuals_(residuals),
        weights_(weights),
        modelled_(observations.rows.size()),
        scaled_(observations.rows.size()) {}

  int residualCount() const override { return static_cast<int>(observations_.rows.size()); }

  // A false return passes the model's refusal on to the solver. modelled_ keeps the concentrations
  // so that residualsScaled can rescale them without running the model again.
  bool evaluate(std::span<const double> values, std::span<double> out) override {
    if (!model_->concentrations(values, modelled_)) return false;
    fit::residuals(residuals_, observations_, weights_, modelled_, out);
    return true;
  }

  bool residualsScaled(std::size_t index, std::span<const double> values, double changed,
                       std::span<double> out) override {
    // Rescales the concentrations of the last evaluate instead of running the model, which holds
    // only if values are the ones last evaluated. Example: strength 2 last evaluated, changed 3,
    // factor 1.5, so every modelled concentration is multiplied by 1.5. False at a value of 0,
    // where the ratio has no meaning, or when the model is not proportional to that index, so the
    // caller must evaluate.
    if (!model_->proportionalTo(index) || values[index] == 0) return false;
    const double factor = changed / values[index];
    for (std::size_t i = 0; i < modelled_.size(); ++i) scaled_[i] = modelled_[i] * factor;
    fit::residuals(residuals_, observations_, weights_, scaled_, out);
    return true;
  }

 private:
  std::unique_ptr<ConcentrationModel> model_;
  const Observations& observations_;
  const ResidualModel& residuals_;
  const std::vector<double>& weights_;
  std::vector<double> modelled_, scaled_;  // at the values last evaluated; scaled from them
};

// The two-sided 95 % Student's t factor; with no degrees of freedom it is NaN, which makes every
// interval NaN.
double quantile975(int dof) {
  if (dof <= 0) return std::numeric_limits<double>::quiet_NaN();
  return boost::math::quantile(boost::math::students_t(dof), 0.975);
}

// A negative variance marks a missing covariance and gives se NaN. On the log scale, with a
// positive value, the interval is symmetric in the logarithm with se / value as relative error:
// value 10, se 1, t 2 give 10 e^-0.2 ≈ 8.19 to 10 e^0.2 ≈ 12.21, which stays positive. Otherwise
// it is value ± t se. atBound allows 1e-9 of the range's width.
Estimate estimateOf(const Parameter& p, double value, double variance, double t) {
  Estimate e;
  e.value = value;
  e.se = variance >= 0 ? std::sqrt(variance) : std::numeric_limits<double>::quiet_NaN();
  if (p.log && value > 0) {
    e.lower95 = value * std::exp(-t * e.se / value);
    e.upper95 = value * std::exp(t * e.se / value);
  } else {
    e.lower95 = value - t * e.se;
    e.upper95 = value + t * e.se;
  }
  const double tolerance = 1e-9 * (p.max - p.min);
  e.atBound = value - p.min <= tolerance || p.max - value <= tolerance;
  return e;
}

// The file:line form that messages use to name an observation.
std::string lineOf(const Observations& o, std::size_t i) { return o.file + ":" + std::to_string(o.rows[i].line); }

// Enough measured values that carry weight: on the log scale with sd the
// weight is c/sd, 0 for a measured 0.
void checkInformation(const Observations& observations, const std::vector<double>& weights, std::size_t parameters) {
  // Two checks, each failing through tooling::refuse: measured values (non-detects excluded) must
  // be at least as many as the parameters, and so must those with a weight above 0.
  const int measured = observations.measuredCount();
  if (measured < static_cast<int>(parameters))
    tooling::refuse(observations.file + ": " + std::to_string(measured) +
                    " measured concentrations (non-detects not counted) for " + std::to_string(parameters) +
                    " estimated values");
  int weighted = 0;
  // weights is indexed like observations.rows; the bool sum counts measured rows with a positive
  // weight.
  for (std::size_t i = 0; i < weights.size(); ++i) weighted += !observations.rows[i].nonDetect && weights[i] > 0;
  if (weighted < static_cast<int>(parameters))
    tooling::refuse(observations.file + ": " + std::to_string(weighted) +
                    " measured concentrations with a weight above 0 for " + std::to_string(parameters) +
                    " estimated values (on the log scale the weight is concentration / sd, " +
                    "0 for a concentration of 0)");
}

// Why no start gave a solution, looked for at the initial values (start 1):
// the job refuses them, the job gives a concentration that is not finite, or
// a weighted residual or the sum of their squares overflows.
std::string noSolution(const ModelFactory& factory, const Observations& observations,
                       const std::vector<Parameter>& parameters, const CalibrationSettings& settings,
                       const std::vector<double>& weights, const MultiStartResult& search) {
  const std::string none = "no start gave a solution";
  std::vector<double> initial, modelled(observations.rows.size()), r(observations.rows.size());
  for (const Parameter& p : parameters) initial.push_back(p.initial);
  // A fresh model from the factory evaluates the initial value of every parameter.
  auto model = factory();
  if (!model->concentrations(initial, modelled)) {
    const std::string why = model->refusal();
    // The model's reason is appended only when it gives one.
    return none + ": the job's checks refuse the values of every start" +
           (why.empty() ? "" : " (the initial values: " + why + ")");
  }
  residuals(settings.residuals, observations, weights, modelled, r);
  double sum = 0;
  std::size_t largest = 0;
  // Rows are checked in order, so the first non-finite concentration or overflowing squared
  // residual is reported with its file:line. Squares that are each finite can still overflow in
  // their sum, which is reported after the loop with the line of the largest residual.
  for (std::size_t i = 0; i < r.size(); ++i) {
    const Observation& o = observations.rows[i];
    if (!std::isfinite(modelled[i]))
      return lineOf(observations, i) + ": " + none + ": the job gives the concentration " +
             tooling::messageNumber(modelled[i]) + " here at the initial values";
    if (!std::isfinite(r[i] * r[i]))
      return lineOf(observations, i) + ": " + none + ": the weighted residual overflows (weight " +
             tooling::messageNumber(weights[i]) + ", concentration " + tooling::messageNumber(o.value) + ", modelled " +
             tooling::messageNumber(modelled[i]) + " at the initial values); give smaller weights or values";
    sum += r[i] * r[i];
    if (std::fabs(r[i]) > std::fabs(r[largest])) largest = i;
  }
  if (!std::isfinite(sum))
    return observations.file + ": " + none + ": the sum of the squared weighted residuals overflows at the initial " +
           "values (the largest residual on line " + std::to_string(observations.rows[largest].line) +
           "); give smaller weights or values";
  // The initial values passed every check, so the failure is put on the solver; the first fit's
  // termination text is quoted through tooling::printable with a limit of 200.
  const std::string solver = search.fits.empty() ? std::string() : search.fits.front().termination;
  return none + ": the solver failed from every start" +
         (solver.empty() ? "" : " (" + tooling::printable(solver, 200) + ")");
}

}  // namespace

// Recomputes everything at best.values: the weights (as calibrate does), modelled concentrations
// and residuals. Non-detects whose modelled value is above their limit count as used, so used,
// dof, rmse and aic depend on the optimum. Example: 12 measured, 2 non-detects above their limit
// and 3 parameters give used 14 and dof 11.
void describeOptimum(const LocalFit& best, const ModelFactory& factory, const Observations& observations,
                     const std::vector<Parameter>& parameters, const ResidualModel& model, Calibration& out) {
  const std::size_t n = observations.rows.size(), p = parameters.size();
  out.weights.resize(n);
  for (std::size_t i = 0; i < n; ++i) out.weights[i] = weightOf(observations.rows[i], observations.spread, model.scale);
  out.modelled.assign(n, 0);
  out.residuals.assign(n, 0);
  auto concentrations = factory();
  if (!concentrations->concentrations(best.values, out.modelled))
    tooling::refuse("the best fit's values are refused by the job's checks");
  residuals(model, observations, out.weights, out.modelled, out.residuals);

  out.nonDetectsAbove = 0;
  // aboveLimit's result adds 0 or 1 for each observation.
  for (std::size_t i = 0; i < n; ++i) out.nonDetectsAbove += aboveLimit(observations.rows[i], out.modelled[i]);
  out.used = observations.measuredCount() + out.nonDetectsAbove;
  out.dof = out.used - static_cast<int>(p);
  out.objective = 0;
  for (double r : out.residuals) out.objective += r * r;
  out.rmse = std::sqrt(out.objective / out.used);
  out.aic = out.used * std::log(out.objective / out.used) + 2.0 * static_cast<double>(p);
  out.scaled = observations.spread != Spread::sd;
  out.t975 = quantile975(out.dof);

  // The covariance is used only when it is a complete p x p matrix and dof is positive; otherwise
  // each estimate gets variance -1, hence se NaN, and correlation stays empty.
  const bool haveCovariance = best.covariance.size() == p * p && out.dof > 0;
  // Without sd the covariance is multiplied by the residual variance: objective 22 and dof 11
  // double it. With sd the weights are taken to carry known variances, so the covariance is used
  // as it is.
  const double scale = out.scaled ? out.objective / out.dof : 1.0;
  out.estimates.clear();
  for (std::size_t i = 0; i < p; ++i)
    out.estimates.push_back(
        estimateOf(parameters[i], best.values[i], haveCovariance ? scale * best.covariance[i * p + i] : -1, out.t975));
  out.correlation.clear();
  if (!haveCovariance) return;
  out.correlation.resize(p * p);
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = 0; j < p; ++j) {
      // Correlation uses the unscaled covariance, since a common factor cancels. A denominator
      // that is 0 or NaN (the square root of a negative product) gives 1 on the diagonal and 0 off
      // it.
      const double d = std::sqrt(best.covariance[i * p + i] * best.covariance[j * p + j]);
      out.correlation[i * p + j] = d > 0 ? best.covariance[i * p + j] / d : (i == j ? 1.0 : 0.0);
    }
}

Calibration calibrate(const ModelFactory& factory, const Observations& observations,
                      const std::vector<Parameter>& parameters, const CalibrationSettings& settings) {
  Calibration out;
  std::vector<double> weights(observations.rows.size());
  // The same weights as describeOptimum computes, with the same scale, so the search and the
  // statistics agree.
  for (std::size_t i = 0; i < weights.size(); ++i)
    weights[i] = weightOf(observations.rows[i], observations.spread, settings.residuals.scale);
  checkInformation(observations, weights, parameters.size());
  // Captures by reference; every residual function it makes refers to weights, observations and
  // settings, which live until multiStart returns.
  FunctionFactory functions = [&] {
    return std::make_unique<ObservationResiduals>(factory(), observations, settings.residuals, weights);
  };
  out.search = multiStart(functions, parameters, settings.search, settings.progress);
  if (out.search.optima.empty())
    tooling::refuse(noSolution(factory, observations, parameters, settings, weights, out.search));
  // The front optimum is taken as the best one.
  describeOptimum(out.search.optima.front().fit, factory, observations, parameters, settings.residuals, out);
  return out;
}

// Scans only the upper triangle (i < j) of the row-by-row p x p matrix; returns no pairs when
// there was no covariance.
std::vector<std::pair<int, int>> unidentifiablePairs(const Calibration& calibration) {
  std::vector<std::pair<int, int>> pairs;
  const int p = static_cast<int>(calibration.estimates.size());
  if (calibration.correlation.empty()) return pairs;
  for (int i = 0; i < p; ++i)
    for (int j = i + 1; j < p; ++j)
      if (std::abs(calibration.correlation[static_cast<std::size_t>(i * p + j)]) > 0.95) pairs.emplace_back(i, j);
  return pairs;
}

}  // namespace plumex::fit
