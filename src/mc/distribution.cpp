/*
 * Turns a Distribution into values by its quantile at a probability u, and checks its parameters
 * and bounds. The named families go to Boost.Math. A truncated normal or lognormal maps u onto the
 * probability interval between its bounds and inverts it there, using the survival function when
 * the interval lies above the median. Loguniform and empirical quantiles are computed directly.
 * lognormalFromMedian and lognormalFromMoments turn common parametrisations into mu and sigma of
 * log(value).
 */
#include "mc/distribution.hpp"

#include <algorithm>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/triangular.hpp>
#include <boost/math/distributions/uniform.hpp>
#include <cmath>
#include <limits>

namespace plumex::mc {
namespace {

// Probabilities handed to Boost stay strictly inside (0, 1): an end of the
// interval would be an infinite quantile, which Boost reports as an error.
constexpr double kSmallestP = std::numeric_limits<double>::min();
// 1 - epsilon/2 is the largest double below 1, so 1 - p stays nonzero.
constexpr double kLargestP = 1.0 - std::numeric_limits<double>::epsilon() / 2;

// Also keeps a probability that rounding pushed to 0 or 1 from reaching Boost.
double clampP(double p) { return std::clamp(p, kSmallestP, kLargestP); }

// Quantile of u within [lower, upper] of a continuous family. Where the
// interval lies in the upper tail the survival function keeps the digits
// that 1 - F would lose.
template <class Family>
double truncatedQuantile(const Family& f, double lower, double upper, double u) {
  using boost::math::cdf;
  using boost::math::complement;
  using boost::math::quantile;
  const double median = quantile(f, 0.5);
  // Here S = 1 - F is small and held exactly, so u runs from sLow down to sHigh: u = 0 gives lower
  // and u = 1 gives upper.
  if (lower > median) {
    const double sLow = cdf(complement(f, lower));
    const double sHigh = std::isinf(upper) ? 0.0 : cdf(complement(f, upper));
    const double s = clampP(sLow - u * (sLow - sHigh));
    return std::clamp(quantile(complement(f, s)), lower, upper);
  }
  // An infinite bound gets its limiting probability directly instead of going through cdf.
  const double pLow = std::isinf(lower) ? 0.0 : cdf(f, lower);
  const double pHigh = std::isinf(upper) ? 1.0 : cdf(f, upper);
  const double p = clampP(pLow + u * (pHigh - pLow));
  // The clamp holds the result inside [lower, upper] when the quantile rounds just past an end.
  return std::clamp(quantile(f, p), lower, upper);
}

bool truncated(const Distribution& d) { return !std::isinf(d.lower) || !std::isinf(d.upper); }

}  // namespace

// Example: median 10 and gsd e give mu = log 10 ≈ 2.303 and sigma = 1.
Distribution lognormalFromMedian(double median, double gsd) {
  Distribution d;
  d.kind = DistributionKind::lognormal;
  d.a = std::log(median);
  d.b = std::log(gsd);
  return d;
}

Distribution lognormalFromMoments(double mean, double sd) {
  // For log(X) ~ N(mu, sigma): mean = exp(mu + sigma^2 / 2) and
  // (sd / mean)^2 = exp(sigma^2) - 1.
  Distribution d;
  d.kind = DistributionKind::lognormal;
  // log1p keeps precision for a small sd / mean. Example: mean 1 and sd 1 give sigma^2 = log 2 ≈
  // 0.693, mu ≈ -0.347 and sigma ≈ 0.833.
  const double sigma2 = std::log1p((sd / mean) * (sd / mean));
  d.a = std::log(mean) - sigma2 / 2;
  d.b = std::sqrt(sigma2);
  return d;
}

std::string checkDistribution(const Distribution& d) {
  auto finite = [](double x) { return std::isfinite(x); };
  switch (d.kind) {
    case DistributionKind::constant: return finite(d.a) ? "" : "value must be finite";
    case DistributionKind::uniform:
      if (!finite(d.a) || !finite(d.b)) return "min and max must be finite";
      return d.a <= d.b ? "" : "min must be <= max";
    case DistributionKind::loguniform:
      if (!(d.a > 0) || !finite(d.b)) return "min must be > 0 and max finite";
      return d.a <= d.b ? "" : "min must be <= max";
    case DistributionKind::normal:
    case DistributionKind::lognormal:
      // For a lognormal, a holds log(median), so a median of zero or below arrives here as -inf or
      // NaN.
      if (!finite(d.a)) return d.kind == DistributionKind::normal ? "mean must be finite" : "median must be > 0";
      // For a lognormal, b is log(gsd), so gsd > 1 is the same test as b > 0.
      if (!(d.b > 0) || !finite(d.b)) return "spread must be > 0 (sd > 0, gsd > 1)";
      // Written negated so that a NaN bound also fails.
      if (!(d.lower < d.upper)) return "min must be < max";
      return "";
    case DistributionKind::triangular:
      if (!finite(d.a) || !finite(d.c)) return "min and max must be finite";
      if (!(d.a <= d.b && d.b <= d.c)) return "mode must lie between min and max";
      return d.a < d.c ? "" : "min must be < max";
    case DistributionKind::empirical:
      if (d.values.empty()) return "no values given";
      return std::all_of(d.values.begin(), d.values.end(), finite) ? "" : "values must be finite";
  }
  return "unknown distribution";
}

Support support(const Distribution& d) {
  switch (d.kind) {
    case DistributionKind::constant: return {d.a, d.a};
    case DistributionKind::uniform:
    case DistributionKind::loguniform: return {d.a, d.b};
    case DistributionKind::normal: return {d.lower, d.upper};
    // A lognormal never goes below 0, so a negative or infinite lower truncation is raised to 0.
    case DistributionKind::lognormal: return {std::max(d.lower, 0.0), d.upper};
    case DistributionKind::triangular: return {d.a, d.c};
    // checkDistribution rejects an empty list, and the values are sorted, so the ends are the
    // extremes.
    case DistributionKind::empirical: return {d.values.front(), d.values.back()};
  }
  return {0, 0};
}

double quantile(const Distribution& d, double u) {
  switch (d.kind) {
    case DistributionKind::constant: return d.a;
    case DistributionKind::uniform:
      // min == max is answered directly instead of building a zero-width Boost uniform.
      return d.a == d.b ? d.a : boost::math::quantile(boost::math::uniform_distribution<>(d.a, d.b), u);
    case DistributionKind::loguniform:
      // Uniform in log space, with a clamp that keeps exp's rounding within [min, max]. Example:
      // min 1, max 100 and u = 0.5 give 10.
      return d.a == d.b ? d.a : std::clamp(std::exp(std::log(d.a) + u * (std::log(d.b) - std::log(d.a))), d.a, d.b);
    case DistributionKind::normal: {
      const boost::math::normal_distribution<> f(d.a, d.b);
      return truncated(d) ? truncatedQuantile(f, d.lower, d.upper, u) : boost::math::quantile(f, u);
    }
    case DistributionKind::lognormal: {
      const boost::math::lognormal_distribution<> f(d.a, d.b);
      return truncated(d) ? truncatedQuantile(f, std::max(d.lower, 0.0), d.upper, u) : boost::math::quantile(f, u);
    }
    case DistributionKind::triangular:
      return boost::math::quantile(boost::math::triangular_distribution<>(d.a, d.b, d.c), u);
    case DistributionKind::empirical: {
      const auto n = d.values.size();
      // Example: 4 values and u = 0.6 give rank floor(2.4) = 2. The min keeps a product that
      // rounds up to n at the last value.
      const auto rank = std::min(n - 1, static_cast<std::size_t>(u * static_cast<double>(n)));
      return d.values[rank];
    }
  }
  return 0;
}

const char* kindName(DistributionKind kind) {
  switch (kind) {
    case DistributionKind::constant: return "constant";
    case DistributionKind::uniform: return "uniform";
    case DistributionKind::loguniform: return "loguniform";
    case DistributionKind::normal: return "normal";
    case DistributionKind::lognormal: return "lognormal";
    case DistributionKind::triangular: return "triangular";
    case DistributionKind::empirical: return "empirical";
  }
  return "?";
}

}  // namespace plumex::mc
