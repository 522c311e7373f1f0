#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "info/centre_line.hpp"
#include "metrics/plume_metrics.hpp"
#include "plumex/plumex.hpp"

namespace plumex::post {
namespace {

using metrics::EDGE_XMAX;
using metrics::furthestCrossing;
using metrics::PlumeMetrics;
using metrics::plumeMetrics;

// A constant source over the whole thickness, so the plume is the same at
// every height and strongest on y = 0.
Job fullThicknessJob() {
  Job job;
  job.program = 1;
  ProblemData& p = job.values;
  p.V = 0.5, p.ALPHAL = 10, p.ALPHATH = 1, p.ALPHATV = 0.1, p.DSTAR = 0;
  p.THICK = 10, p.DECAY = 0, p.RETARD = 1, p.NGAUSS = 104, p.NTERMS = 50;
  p.WIDTH = 20, p.Z1 = 0, p.Z2 = 10, p.CO = 100;
  return job;
}

double centreValue(const Job& job, double x, double t) {
  const std::array<Point, 1> at{Point{x, 0, 5}};
  const std::array<double, 1> times{t};
  return breakthrough(job, at, times)[0];
}

TEST(ExactLength, AgreesWithAPlainBisectionAndTheGridLengthWithinOneSpacing) {
  const Job job = fullThicknessJob();
  const double t = 1000, DX = 20;
  GridAxes axes;
  for (int i = 0; i <= 50; ++i) axes.x.push_back(DX * i);
  for (int j = -5; j <= 5; ++j) axes.y.push_back(10.0 * j);
  axes.z = {0, 5, 10};
  const std::array<double, 1> times{t};
  const std::vector<double> grid = distribution(job, axes, times);
  std::vector<double> scan(axes.x.begin() + 1, axes.x.end());

  for (double standard : {1.0, 20.0}) {
    SCOPED_TRACE(standard);
    const PlumeMetrics m = plumeMetrics({axes.x, axes.y, axes.z, DX, 10, grid}, standard);
    ASSERT_EQ(m.edges & EDGE_XMAX, 0u);
    const std::optional<double> exact = furthestCrossing(libraryCentreLine(job)(t, 5), scan, standard, 1e-6);
    ASSERT_TRUE(exact.has_value());

    // Plain bisection on the centre line, bracketed by the grid's nodes on
    // either side of the grid length.
    double lo = std::floor(m.length / DX) * DX, hi = lo + DX;
    ASSERT_GT(centreValue(job, lo, t), standard);
    ASSERT_LE(centreValue(job, hi, t), standard);
    for (int n = 0; n < 60; ++n) {
      const double mid = 0.5 * (lo + hi);
      (centreValue(job, mid, t) > standard ? lo : hi) = mid;
    }
    EXPECT_NEAR(*exact, lo, 1e-6 * lo);
    EXPECT_NEAR(m.length, *exact, DX);
  }
}

}  // namespace
}  // namespace plumex::post
