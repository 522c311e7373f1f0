/*
 * Computes the weighted residual of each observation on a linear or log scale, where a non-detect
 * counts only when the model exceeds its limit.
 */
#include "fit/residuals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plumex::fit {

double defaultFloor(const Observations& observations) {
  double smallest = std::numeric_limits<double>::infinity();
  for (const Observation& o : observations.rows)
    if (o.value > 0) smallest = std::min(smallest, o.value);
  // Detection limits count as well, since value holds them: a smallest positive value of 0.02
  // gives a floor of 2e-5.
  return std::isfinite(smallest) ? smallest * 1e-3 : 1e-300;
}

double weightOf(const Observation& o, Spread spread, Scale scale) {
  switch (spread) {
    // On the log scale, c = 10 with sd = 1 has a relative sd of 0.1 and therefore weight 10.
    case Spread::sd: return scale == Scale::linear ? 1 / o.sd : o.value / o.sd;
    case Spread::weight: return o.weight;
    case Spread::none: break;
  }
  return 1;
}

double residual(const ResidualModel& model, const Observation& o, double weight, double modelled) {
  // A non-detect whose model value is at or below its limit contributes 0.
  if (o.nonDetect && !(modelled > o.value)) return 0;
  if (model.scale == Scale::linear) return weight * (modelled - o.value);
  return weight * (std::log(std::max(modelled, model.floor)) - std::log(std::max(o.value, model.floor)));
}

// weights, modelled and out must each hold at least one entry per row.
void residuals(const ResidualModel& model, const Observations& observations, std::span<const double> weights,
               std::span<const double> modelled, std::span<double> out) {
  for (std::size_t i = 0; i < observations.rows.size(); ++i)
    out[i] = residual(model, observations.rows[i], weights[i], modelled[i]);
}

}  // namespace plumex::fit
