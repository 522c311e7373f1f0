// The residual of one observation: how far the modelled concentration lies
// from the measured one, on a linear or a log scale, weighted.
//
//   linear:  r = w (m - c)
//   log:     r = w (ln max(m, floor) - ln max(c, floor))
//
// with m the modelled and c the measured concentration. The weight w is 1/sd
// for a linear residual and c/sd for a log one (sd/c is the standard deviation
// of ln c), the given weight, or 1. The floor keeps the log finite where a
// concentration is 0; it is stated in the report.
//
// A non-detect (c is its detection limit L) adds a residual only when the
// model exceeds L: r = w (m - L), or w (ln m - ln L) on the log scale; at or
// below L it is 0, for any model value.
#pragma once

#include <span>
#include <vector>

#include "fit/observations.hpp"

namespace plumex::fit {

enum class Scale { linear, log };

struct ResidualModel {
  Scale scale = Scale::log;
  double floor = 0;  // for Scale::log; > 0
};

/// The default floor of the log scale: a thousandth of the smallest positive
/// measured concentration or detection limit (1e-300 when there is none).
double defaultFloor(const Observations& observations);

/// The weight w of one observation.
double weightOf(const Observation& o, Spread spread, Scale scale);

/// The residual of one observation for the modelled concentration `modelled`.
double residual(const ResidualModel& model, const Observation& o, double weight, double modelled);

/// True for a non-detect whose modelled concentration exceeds its limit.
inline bool aboveLimit(const Observation& o, double modelled) { return o.nonDetect && modelled > o.value; }

/// Residuals of every observation: out[i] for observations.rows[i], with the
/// weights of weightOf. No allocation.
void residuals(const ResidualModel& model, const Observations& observations, std::span<const double> weights,
               std::span<const double> modelled, std::span<double> out);

}  // namespace plumex::fit
