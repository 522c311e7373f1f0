#include "fit/latin_hypercube.hpp"

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>

namespace plumex::fit {

namespace {

// The top 53 bits as a double in [0, 1).
double unitDouble(std::mt19937_64& engine) { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }

// A position in 0 .. n-1 (the bias of the modulo is below 2^-40 for any n here).
std::size_t below(std::mt19937_64& engine, std::size_t n) { return static_cast<std::size_t>(engine() % n); }

}  // namespace

std::vector<std::vector<double>> latinHypercube(int n, int dimensions, std::uint64_t seed) {
  std::vector<std::vector<double>> points(static_cast<std::size_t>(std::max(n, 0)),
                                          std::vector<double>(static_cast<std::size_t>(dimensions)));
  if (n <= 0) return points;
  std::mt19937_64 engine(seed);
  std::vector<std::size_t> strata(static_cast<std::size_t>(n));
  for (int d = 0; d < dimensions; ++d) {
    std::iota(strata.begin(), strata.end(), std::size_t{0});
    for (std::size_t i = strata.size() - 1; i > 0; --i) std::swap(strata[i], strata[below(engine, i + 1)]);
    for (std::size_t i = 0; i < strata.size(); ++i)
      points[i][static_cast<std::size_t>(d)] = (static_cast<double>(strata[i]) + unitDouble(engine)) / n;
  }
  return points;
}

}  // namespace plumex::fit
