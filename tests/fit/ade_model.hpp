// A test model with a closed form: one-dimensional advection and dispersion
// from a constant source at x = 0 switched on at t = 0 (the Ogata-Banks
// solution, as in every groundwater textbook):
//
//   c(x, t) = C0/2 [ erfc((Rx - vt) / (2 sqrt(DRt))) + exp(vx/D) erfc((Rx + vt) / (2 sqrt(DRt))) ]
//
// with D = ALPHAL v. Its values are V, ALPHAL and C0, or V, ALPHAL, C0 and
// RETARD (then only V / RETARD is identifiable).
#pragma once

#include <cmath>
#include <random>
#include <span>
#include <vector>

#include "fit/calibration.hpp"

namespace plumex::fit::testing {

inline double ogataBanks(double x, double t, double V, double ALPHAL, double C0, double RETARD = 1) {
  const double D = ALPHAL * V, s = 2 * std::sqrt(D * RETARD * t);
  double c = std::erfc((RETARD * x - V * t) / s);
  const double a = V * x / D;
  if (a < 700) c += std::exp(a) * std::erfc((RETARD * x + V * t) / s);
  return 0.5 * C0 * c;
}

class AdeModel final : public ConcentrationModel {
 public:
  explicit AdeModel(const Observations& o) : o_(o) {}
  bool concentrations(std::span<const double> v, std::span<double> out) override {
    for (std::size_t i = 0; i < o_.rows.size(); ++i)
      out[i] = ogataBanks(o_.rows[i].point.x, o_.rows[i].time, v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0);
    return true;
  }

 private:
  const Observations& o_;
};

/// 3 wells (x = 20, 50, 100 m) x 20 times (50 .. 1000 d), values from the
/// model at `truth` times exp(sigma z), z standard normal drawn from `seed`.
inline Observations adeObservations(const std::vector<double>& truth, double sigma, std::uint64_t seed) {
  Observations o;
  o.file = "synthetic.csv";
  std::mt19937_64 engine(seed);
  auto uniform = [&] { return (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53; };
  int line = 2;
  for (double x : {20.0, 50.0, 100.0})
    for (int k = 1; k <= 20; ++k) {
      Observation r;
      r.line = line++;
      r.point = {x, 0, 0};
      r.time = 50.0 * k;
      const double z = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());  // Box-Muller
      r.value =
          ogataBanks(x, r.time, truth[0], truth[1], truth[2], truth.size() > 3 ? truth[3] : 1.0) * std::exp(sigma * z);
      o.rows.push_back(r);
    }
  return o;
}

inline std::vector<Parameter> adeParameters() {
  return {{"V", 1.0, 0.05, 5, true}, {"ALPHAL", 10, 0.5, 50, true}, {"C0", 50, 10, 1000, true}};
}

}  // namespace plumex::fit::testing
