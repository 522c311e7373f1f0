// Quantiles against closed forms and textbook values.
#include "mc/distribution.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plumex::mc {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Fills the kind and the three parameters; for a triangular one a is the min, b the mode and c the
// max, as the rows below show by their formulas.
Distribution make(DistributionKind kind, double a, double b, double c = 0) {
  Distribution d;
  d.kind = kind;
  d.a = a;
  d.b = b;
  d.c = c;
  return d;
}

TEST(Distribution, QuantilesMatchClosedForms) {
  const auto tri = make(DistributionKind::triangular, 1.2, 2, 4);
  struct Row {
    const char* what;
    Distribution d;
    double u, expected, tolerance;
  };
  // Each tolerance is relative, scaled by |expected| in the check below, so the constant row with
  // tolerance 0 demands exact equality.
  const Row rows[] = {
      {"uniform", make(DistributionKind::uniform, 0.5, 1.5), 0.25, 0.75, 1e-15},
      // loguniform: min (max/min)^u
      {"loguniform", make(DistributionKind::loguniform, 5, 30), 0.5, std::sqrt(150.0), 1e-13},
      // standard normal tables: z(0.975) = 1.959963984540054
      {"normal", make(DistributionKind::normal, 3, 1), 0.975, 3 + 1.959963984540054, 1e-14},
      {"normal median", make(DistributionKind::normal, -2, 5), 0.5, -2, 1e-15},
      // lognormal from median and gsd: median gsd^z
      {"lognormal", lognormalFromMedian(5, 2), 0.975, 5 * std::pow(2.0, 1.959963984540054), 1e-13},
      // mean 1, sd sqrt(e - 1): sigma = 1, mu = -1/2, median exp(-1/2)
      {"lognormal moments", lognormalFromMoments(1, std::sqrt(std::exp(1.0) - 1)), 0.5, std::exp(-0.5), 1e-15},
      // triangular below the mode: a + sqrt(u (c - a)(b - a)); above: c - sqrt((1 - u)(c - a)(c - b))
      {"triangular low", tri, 0.1, 1.2 + std::sqrt(0.1 * 2.8 * 0.8), 1e-14},
      {"triangular high", tri, 0.9, 4 - std::sqrt(0.1 * 2.8 * 2), 1e-14},
      {"constant", make(DistributionKind::constant, 7, 0), 0.3, 7, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row's parameters must first pass the check, which returns an empty message when it
    // accepts them.
    EXPECT_TRUE(checkDistribution(row.d).empty());
    EXPECT_NEAR(quantile(row.d, row.u), row.expected, row.tolerance * std::abs(row.expected));
  }
}

TEST(Distribution, TruncatedNormalStaysInsideAndFollowsTheConditionalLaw) {
  // Standard normal truncated to [0, inf): the half-normal, Q(u) = z((1 + u) / 2);
  // z(0.75) = 0.6744897501960817.
  auto d = make(DistributionKind::normal, 0, 1);
  // Only lower is set, so the truncation is one-sided and the upper end of the support stays
  // infinite.
  d.lower = 0;
  EXPECT_NEAR(quantile(d, 0.5), 0.6744897501960817, 1e-14);
  EXPECT_EQ(support(d).lower, 0);
  EXPECT_EQ(support(d).upper, inf);
  // Deep in the upper tail: [6, 7] of N(0, 1) still gives values inside, increasing.
  d.lower = 6;
  d.upper = 7;
  // Starting at the lower bound makes the first value, at u = 1e-12, have to lie strictly above 6.
  double previous = 6;
  for (double u : {1e-12, 0.1, 0.5, 0.9, 1 - 1e-12}) {
    const double x = quantile(d, u);
    EXPECT_GE(x, 6);
    EXPECT_LE(x, 7);
    EXPECT_GT(x, previous);
    previous = x;
  }
}

TEST(Distribution, EmpiricalGivesEachValueEquallyOften) {
  Distribution d;
  d.kind = DistributionKind::empirical;
  d.values = {1, 2, 3, 4};
  // The four values each take a quarter of u: 0.25 already falls to 2, 0.74 still to 3.
  EXPECT_EQ(quantile(d, 0.1), 1);
  EXPECT_EQ(quantile(d, 0.25), 2);
  EXPECT_EQ(quantile(d, 0.74), 3);
  EXPECT_EQ(quantile(d, 0.99), 4);
  EXPECT_EQ(support(d).lower, 1);
  EXPECT_EQ(support(d).upper, 4);
}

TEST(Distribution, SupportAndRefusedParameters) {
  // Untruncated, the normal is unbounded below while the lognormal stops at 0.
  EXPECT_EQ(support(make(DistributionKind::normal, 1, 1)).lower, -inf);
  EXPECT_EQ(support(lognormalFromMedian(5, 2)).lower, 0);
  EXPECT_EQ(support(make(DistributionKind::triangular, 1, 2, 3)).upper, 3);

  EXPECT_EQ(checkDistribution(make(DistributionKind::uniform, 2, 1)), "min must be <= max");
  EXPECT_EQ(checkDistribution(make(DistributionKind::loguniform, 0, 1)), "min must be > 0 and max finite");
  EXPECT_EQ(checkDistribution(make(DistributionKind::normal, 1, 0)), "spread must be > 0 (sd > 0, gsd > 1)");
  EXPECT_EQ(checkDistribution(make(DistributionKind::triangular, 1, 4, 3)), "mode must lie between min and max");
  // A gsd of 1 gives a spread of zero, refused like sd = 0.
  EXPECT_EQ(checkDistribution(lognormalFromMedian(5, 1)), "spread must be > 0 (sd > 0, gsd > 1)");
  Distribution empty;
  empty.kind = DistributionKind::empirical;
  EXPECT_EQ(checkDistribution(empty), "no values given");
}

}  // namespace
}  // namespace plumex::mc
