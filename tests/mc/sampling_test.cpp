// Latin hypercube strata, reproducibility and imposed rank correlations.
#include "mc/sampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "mc/random_stream.hpp"
#include "mc/statistics.hpp"

namespace plumex::mc {
namespace {

// Sets only kind, a and b; every other field keeps the default of Distribution.
Distribution uniform(double a, double b) {
  Distribution d;
  d.kind = DistributionKind::uniform;
  d.a = a;
  d.b = b;
  return d;
}

// Three parameters, each uniform on (0, 1), with a fixed seed, so a drawn probability and its
// value both lie in the same unit strata.
SamplingPlan plan(std::uint32_t n, SamplingMethod method) {
  SamplingPlan p;
  p.parameters = {{"a", uniform(0, 1)}, {"b", uniform(0, 1)}, {"c", uniform(0, 1)}};
  p.seed = 20261213;
  p.realisations = n;
  p.method = method;
  return p;
}

// Copies column j row by row through at(i, j), giving the plain vector that sort and spearman
// take.
std::vector<double> column(const SampleTable& t, std::size_t j) {
  std::vector<double> c;
  for (std::size_t i = 0; i < t.rows; ++i) c.push_back(t.at(i, j));
  return c;
}

// Every stratum [k / N, (k + 1) / N) holds exactly one value of each column.
void expectOnePerStratum(const SampleTable& t) {
  for (std::size_t j = 0; j < t.columns; ++j) {
    std::set<std::size_t> strata;
    // A value times N is its stratum index: with N = 7, the value 0.5 gives 3. N distinct indices
    // whose largest is N - 1 can only be 0 to N - 1. A value of 1 would give N and fail the second
    // check.
    for (std::size_t i = 0; i < t.rows; ++i) strata.insert(static_cast<std::size_t>(t.at(i, j) * t.rows));
    EXPECT_EQ(strata.size(), t.rows) << "column " << j;
    EXPECT_EQ(*strata.rbegin(), t.rows - 1);
  }
}

TEST(Sampling, LatinHypercubeHasOneValuePerStratum) {
  // N = 1 is the single-stratum edge, where the one value may lie anywhere in [0, 1).
  for (std::uint32_t n : {1u, 2u, 7u, 1000u}) {
    SCOPED_TRACE(n);
    expectOnePerStratum(drawProbabilities(plan(n, SamplingMethod::latinHypercube)));
  }
}

TEST(Sampling, RandomValuesDependOnlyOnSeedRealisationAndParameter) {
  auto small = plan(10, SamplingMethod::random);
  auto large = plan(50, SamplingMethod::random);
  // Reversed, column 0 of the small plan (a) is column 2 of the large one. The larger N must still
  // leave the first ten rows unchanged.
  std::reverse(large.parameters.begin(), large.parameters.end());  // order does not matter, names do
  const auto a = drawProbabilities(small), b = drawProbabilities(large);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(a.at(i, 0), b.at(i, 2));
    EXPECT_EQ(a.at(i, 2), b.at(i, 0));
  }
  auto other = small;
  other.seed += 1;
  // One more on the seed changes the table, and drawing the same plan again repeats it exactly.
  EXPECT_NE(drawProbabilities(other).values, a.values);
  EXPECT_EQ(drawProbabilities(small).values, a.values);
}

TEST(Sampling, UniformNumbersHaveTheMomentsOfU01) {
  // Mean 1/2 and variance 1/12; four standard errors for N = 100000.
  const int n = 100000;
  double sum = 0, sum2 = 0;
  for (int i = 0; i < n; ++i) {
    // The variance of (u - 1/2)^2 is 1/80 - 1/144 = 1/180, the figure used for the second
    // tolerance.
    const double u = uniform01(7, i, 3, Purpose::value);
    ASSERT_GT(u, 0);
    ASSERT_LT(u, 1);
    sum += u;
    sum2 += (u - 0.5) * (u - 0.5);
  }
  EXPECT_NEAR(sum / n, 0.5, 4 * std::sqrt(1.0 / 12 / n));
  EXPECT_NEAR(sum2 / n, 1.0 / 12, 4 * std::sqrt(1.0 / 180 / n));
}

TEST(Sampling, ImposedRankCorrelationsReachTheirTargetsAndKeepTheStrata) {
  for (auto method : {SamplingMethod::latinHypercube, SamplingMethod::random}) {
    auto p = plan(1000, method);
    // Only the pairs (0, 1) and (1, 2) are given. The pair (0, 2) is left free and is expected
    // near 0.
    p.correlations = {{0, 1, 0.3}, {1, 2, -0.7}};
    const auto t = drawProbabilities(p);
    EXPECT_NEAR(spearman(column(t, 0), column(t, 1)), 0.3, 0.05);
    EXPECT_NEAR(spearman(column(t, 1), column(t, 2)), -0.7, 0.05);
    EXPECT_NEAR(spearman(column(t, 0), column(t, 2)), 0.0, 0.05);
    if (method == SamplingMethod::latinHypercube) expectOnePerStratum(t);
  }
}

TEST(Sampling, RefusesImpossibleCorrelations) {
  auto p = plan(100, SamplingMethod::latinHypercube);
  // 0.9, 0.9 and -0.9 form no valid correlation matrix, since its determinant is 0.19 - 2 x 0.9 x
  // 1.71 < 0. A correlation of exactly 1 and a parameter paired with itself are refused as well.
  p.correlations = {{0, 1, 0.9}, {1, 2, 0.9}, {0, 2, -0.9}};
  EXPECT_THROW(drawProbabilities(p), SamplingError);
  p.correlations = {{0, 1, 1.0}};
  EXPECT_THROW(drawProbabilities(p), SamplingError);
  p.correlations = {{1, 1, 0.5}};
  EXPECT_THROW(drawProbabilities(p), SamplingError);
}

TEST(Sampling, ValuesFollowTheirDistributions) {
  // LHS of uniform(0.5, 1.5): the sorted values sit one in each of N equal strata.
  auto p = plan(200, SamplingMethod::latinHypercube);
  p.parameters[1].distribution = uniform(0.5, 1.5);
  auto values = column(drawValues(p), 1);
  std::sort(values.begin(), values.end());
  for (std::size_t k = 0; k < values.size(); ++k) {
    // The k-th sorted value must lie in [0.5 + k/200, 0.5 + (k + 1)/200], with 1e-15 of room for
    // rounding.
    EXPECT_GE(values[k], 0.5 + k / 200.0 - 1e-15);
    EXPECT_LE(values[k], 0.5 + (k + 1) / 200.0 + 1e-15);
  }
}

}  // namespace
}  // namespace plumex::mc
