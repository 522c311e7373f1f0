/*
 * Tests the Latin hypercube sampler and the multi-start search built on it. The sampler must put
 * one point in every stratum of every axis, and give the same points for the same seed. Start
 * points must begin with the parameters' initial values, then spread the hypercube over each
 * parameter's bounds, on a log scale where the parameter's last field is true. multiStart must
 * group its local fits into distinct optima ordered by sum of squares, with identical results for
 * any thread count, and must leave refused starts out of every optimum.
 */
#include "fit/multi_start.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fit/latin_hypercube.hpp"

namespace plumex::fit {
namespace {

TEST(LatinHypercube, OnePointInEveryStratumOfEveryAxis) {
  const int n = 7, d = 3;
  auto points = latinHypercube(n, d, 42);
  ASSERT_EQ(points.size(), 7u);
  for (int axis = 0; axis < d; ++axis) {
    std::vector<int> strata;
    for (const auto& p : points) {
      ASSERT_GE(p[axis], 0.0);
      ASSERT_LT(p[axis], 1.0);
      // The stratum index is floor(p * n): for example 0.5 with n = 7 gives 3.
      strata.push_back(static_cast<int>(p[axis] * n));
    }
    std::sort(strata.begin(), strata.end());
    // Once sorted, the indices can equal 0 .. n-1 only if each of the n strata holds exactly one
    // point.
    for (int i = 0; i < n; ++i) EXPECT_EQ(strata[i], i) << "axis " << axis;
  }
  // The same seed must reproduce the points exactly, and another seed must change them.
  EXPECT_EQ(latinHypercube(n, d, 42), points);
  EXPECT_NE(latinHypercube(n, d, 43), points);
}

TEST(MultiStart, StartsAreTheInitialValuesThenTheHypercubeInLogWhereAsked) {
  std::vector<Parameter> parameters{{"K", 5, 0.5, 50, true}, {"R", 2, 1, 10, false}};
  auto points = startPoints(parameters, 4, 1);
  ASSERT_EQ(points.size(), 4u);
  // The first start is the initial values exactly, not a sampled point.
  EXPECT_EQ(points[0], (std::vector<double>{5, 2}));
  std::vector<int> decades(3, 0), thirds(3, 0);
  for (std::size_t i = 1; i < 4; ++i) {
    // K spread evenly over log10 0.5 .. 50: one start per two thirds of a decade.
    ++decades[static_cast<int>(std::log10(points[i][0] / 0.5) / (2.0 / 3.0))];
    // R is linear over 1 .. 10, so each third spans 3: a value of 7 gives (7 - 1) / 3 = 2.
    ++thirds[static_cast<int>((points[i][1] - 1) / 3)];
  }
  // Each of the three hypercube starts falls in a different third of K's log range and of R's
  // linear range.
  EXPECT_EQ(decades, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(thirds, (std::vector<int>{1, 1, 1}));
}

// A function with two minima, at x = -1 and x = +2 (the second deeper):
// r = (x + 1)(x - 2) + offset, so that r^2 has roots of r when offset = 0.
class TwoWells final : public ResidualFunction {
 public:
  int residualCount() const override { return 2; }
  bool evaluate(std::span<const double> v, std::span<double> r) override {
    // At x = -1 both residuals are 0, giving a sum of squares of 0. At x = 2, r[0] is 0 and r[1]
    // is 0.3, giving 0.09.
    r[0] = (v[0] + 1) * (v[0] - 2);
    r[1] = 0.1 * (v[0] + 1);  // favours x = -1 ... lifts x = 2 by 0.09
    return true;
  }
};

TEST(MultiStart, DistinctOptimaBestFirstWhateverTheThreads) {
  std::vector<Parameter> parameters{{"x", 0.5, -3, 3, false}};
  FunctionFactory factory = [] { return std::make_unique<TwoWells>(); };
  MultiStartOptions options;
  options.starts = 8;
  options.threads = 1;
  // The two runs differ only in thread count, so any difference in the results comes from
  // threading.
  MultiStartResult one = multiStart(factory, parameters, options);
  options.threads = 3;
  MultiStartResult three = multiStart(factory, parameters, options);

  ASSERT_EQ(one.optima.size(), 2u);
  EXPECT_NEAR(one.optima[0].fit.values[0], -1, 1e-6);
  EXPECT_LT(one.optima[0].fit.sumOfSquares, one.optima[1].fit.sumOfSquares);
  EXPECT_GT(one.optima[1].fit.values[0], 1.9);
  // Every one of the 8 starts is credited to exactly one of the two optima.
  EXPECT_EQ(one.optima[0].starts.size() + one.optima[1].starts.size(), 8u);
  ASSERT_EQ(three.optima.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Starts, fitted values and evaluation counts must match exactly, not merely approximately.
    EXPECT_EQ(three.optima[i].starts, one.optima[i].starts);
    EXPECT_EQ(three.optima[i].fit.values, one.optima[i].fit.values);
  }
  EXPECT_EQ(three.evaluations, one.evaluations);
}

// The same function refusing x > 2.5, where some starts lie.
class Refusing final : public ResidualFunction {
 public:
  int residualCount() const override { return 2; }
  bool evaluate(std::span<const double> v, std::span<double> r) override {
    // Returning false marks the point as refused rather than giving it a residual.
    if (v[0] > 2.5) return false;
    return wells.evaluate(v, r);
  }
  TwoWells wells;
};

TEST(MultiStart, StartsWithRefusedValuesAreLeftOut) {
  std::vector<Parameter> parameters{{"x", -2, -3, 3, false}};
  MultiStartOptions options;
  options.starts = 12;
  options.threads = 1;
  MultiStartResult r = multiStart([] { return std::make_unique<Refusing>(); }, parameters, options);
  int refused = 0, grouped = 0;
  // A refused start still appears among the fits, with a non-finite sum of squares.
  for (const LocalFit& f : r.fits) refused += !std::isfinite(f.sumOfSquares);
  for (const Optimum& o : r.optima) grouped += static_cast<int>(o.starts.size());
  // Twelve strata over -3 .. 3 are each 0.5 wide, so the last one, 2.5 .. 3, lies entirely in the
  // refused range.
  EXPECT_GE(refused, 1);  // the hypercube puts one start in each twelfth of -3 .. 3
  // Refused starts belong to no optimum, so the grouped and refused starts together account for
  // all 12.
  EXPECT_EQ(grouped + refused, 12);
  ASSERT_FALSE(r.optima.empty());
  EXPECT_NEAR(r.optima[0].fit.values[0], -1, 1e-6);
}

}  // namespace
}  // namespace plumex::fit
