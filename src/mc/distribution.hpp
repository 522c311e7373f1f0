// Distributions of uncertain values: what a parameter of an uncertainty file
// may follow, turned into values by the quantile function of a probability
// in (0, 1). Quantiles of the named families come from Boost.Math.
#pragma once

#include <string>
#include <vector>

namespace plumex::mc {

enum class DistributionKind { constant, uniform, loguniform, normal, lognormal, triangular, empirical };

/// A distribution in the job's units. The meaning of a, b, c depends on the kind:
///   constant    a = the value
///   uniform     a = min, b = max                    (a <= b)
///   loguniform  a = min, b = max                    (0 < a <= b)
///   normal      a = mean, b = sd                    (b > 0)
///   lognormal   a = mu, b = sigma of log(value)     (b > 0)
///   triangular  a = min, b = mode, c = max          (a <= b <= c, a < c)
///   empirical   values, sorted; each equally likely
/// lower and upper truncate a normal or lognormal (infinite: not truncated).
struct Distribution {
  DistributionKind kind = DistributionKind::constant;
  double a = 0, b = 0, c = 0;
  double lower = -1.0 / 0.0, upper = 1.0 / 0.0;
  std::vector<double> values;
};

/// The closed interval that holds every value the distribution can give
/// (infinite ends where it is unbounded).
struct Support {
  double lower = 0, upper = 0;
};

/// The lognormal with the given median and geometric standard deviation (gsd > 1).
Distribution lognormalFromMedian(double median, double gsd);
/// The lognormal with the given mean and standard deviation (mean > 0, sd > 0).
Distribution lognormalFromMoments(double mean, double sd);

/// Checks the parameters; returns an empty string when they are sound, else
/// the reason ("sd must be > 0", "min must be < max", ...).
std::string checkDistribution(const Distribution& d);

Support support(const Distribution& d);

/// The value with cumulative probability u, for u in (0, 1). For an empirical
/// distribution the value of rank floor(u * n) (each listed value equally likely).
double quantile(const Distribution& d, double u);

/// The kind's name as written in an uncertainty file ("lognormal").
const char* kindName(DistributionKind kind);

}  // namespace plumex::mc
