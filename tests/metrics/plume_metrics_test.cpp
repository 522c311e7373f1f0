#include "metrics/plume_metrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plumex::metrics {
namespace {

std::vector<double> axis(double from, double to, double step) {
  std::vector<double> a;
  for (int n = 0; from + n * step <= to + 1e-9; ++n) a.push_back(from + n * step);
  return a;
}

// c = (1 - x/100)+ (1 - |y|/40)+ h(z) with h = 1 in the middle layer and 0.5
// elsewhere: piecewise linear along x and y, so that linear interpolation
// between nodes finds the level lines exactly.
struct TentPlume {
  std::vector<double> x, y, z{0, 5, 10}, values;
  TentPlume(double xmax, double yHalf) : x(axis(0, xmax, 10)), y(axis(-yHalf, yHalf, 10)) {
    for (double zk : z) {
      for (double yj : y) {
        for (double xi : x) {
          values.push_back(std::max(0.0, 1 - xi / 100) * std::max(0.0, 1 - std::abs(yj) / 40) * (zk == 5 ? 1 : 0.5));
        }
      }
    }
  }
  GridValues grid() const { return {x, y, z, 10, 10, values}; }
};

TEST(PlumeMetrics, LengthAndWidthAreTheInterpolatedLevelLines) {
  const TentPlume tent(200, 60);
  for (double s : {0.25, 0.5, 0.73}) {
    SCOPED_TRACE(s);
    const PlumeMetrics m = plumeMetrics(tent.grid(), s);
    EXPECT_NEAR(m.length, 100 * (1 - s), 1e-9);  // on y = 0 in the middle layer
    EXPECT_NEAR(m.width, 80 * (1 - s), 1e-9);    // at x = 0
    EXPECT_EQ(m.edges, 0u);
  }
}

TEST(PlumeMetrics, AreaCountsTheCellsOfTheVerticalMaximaAbove) {
  // Vertical maxima on x = 0, 10, 20 and y = -10, 0, 10:
  //   y = +-10: 0.75, 0.675, 0.6;  y = 0: 1, 0.9, 0.8
  const TentPlume tent(20, 10);
  struct Row {
    double standard;
    std::size_t cells;
  };
  for (const Row& row : {Row{0.95, 1}, Row{0.7, 5}, Row{0.62, 7}, Row{0.5, 9}}) {
    SCOPED_TRACE(row.standard);
    EXPECT_EQ(plumeMetrics(tent.grid(), row.standard).area, 100.0 * row.cells);
  }
}

TEST(PlumeMetrics, AnExtentThatEndsOnTheGridsEdgeIsReported) {
  // On x = 50 the largest value is 0.5; on y = +-20 (at x = 0) it is 0.5.
  const TentPlume tent(50, 20);
  struct Row {
    double standard;
    unsigned edges;
    const char* names;
  };
  const Row rows[] = {
      {0.51, 0, ""}, {0.49, EDGE_XMAX | EDGE_YMIN | EDGE_YMAX, "XMAX YMIN YMAX"}, {0.5, 0, ""},  // equal is not above
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.standard);
    const PlumeMetrics m = plumeMetrics(tent.grid(), row.standard);
    EXPECT_EQ(m.edges, row.edges);
    EXPECT_EQ(edgeNames(m.edges), row.names);
  }
  const PlumeMetrics off = plumeMetrics(tent.grid(), 0.49);
  EXPECT_EQ(off.length, 50.0);  // the grid's last column, not beyond
  EXPECT_EQ(off.width, 40.0);
  EXPECT_EQ(edgeNames(EDGE_XMAX), "XMAX");
}

TEST(PlumeMetrics, NothingAboveIsNoPlumeRatherThanALengthOfZero) {
  const TentPlume tent(50, 20);
  const PlumeMetrics m = plumeMetrics(tent.grid(), 1.0);
  EXPECT_EQ(m.nodes, 0u);
  EXPECT_TRUE(std::isnan(m.length));
  EXPECT_TRUE(std::isnan(m.width));
  EXPECT_EQ(m.area, 0.0);
  EXPECT_EQ(m.edges, 0u);
}

// Equal values count as equal, NaN as NaN.
void expectSame(double actual, double expected) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::abs(expected)));
  }
}

TEST(WellMetrics, PeakAndCrossingTimesInterpolatedBetweenOutputTimes) {
  const double nan = std::nan("");
  const std::vector<double> times{0, 1, 2, 3, 4, 5};
  struct Row {
    const char* name;
    std::vector<double> c;
    double standard, peak, peakTime, first, last;
  };
  const Row rows[] = {
      {"rises and falls", {0, 1, 3, 2, 0.5, 0}, 1.5, 3, 2, 1.25, 3 + 0.5 / 1.5},
      {"above from the start", {2, 1, 0, 0, 0, 0}, 1.5, 2, 0, 0, 0.5},
      {"above at the end", {0, 0, 0, 0, 1, 4}, 2, 4, 5, 4 + 1.0 / 3, 5},
      // Ties: the last time that holds the peak (a plateau of rounded values).
      {"never above, on a plateau", {0, 1, 1, 1, 0, 0}, 1, 1, 3, nan, nan},
      {"levelling off", {0, 3, 4, 4, 4, 4}, 3.5, 4, 5, 1.5, 5},
      {"a field that did not fit", {0, 1, nan, 1, 0, 0}, 0.5, 1, 3, 0.5, 3.5},
      {"never above zero", {0, 0, 0, 0, 0, 0}, 0, 0, nan, nan, nan},
      {"no value at all", {nan, nan, nan, nan, nan, nan}, 0, nan, nan, nan, nan},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const WellMetrics w = wellMetrics(times, row.c, row.standard);
    expectSame(w.peak, row.peak);
    expectSame(w.peakTime, row.peakTime);
    expectSame(w.firstAbove, row.first);
    expectSame(w.lastAbove, row.last);
  }
}

TEST(FurthestCrossing, BisectsTheLastCrossingBeyondTheScanWhenNeeded) {
  struct Row {
    const char* name;
    double (*c)(double);
    double standard, expected;
  };
  const Row rows[] = {
      // exp(-x/50) = 0.5 at 50 ln 2; = 0.01 at 50 ln 100, beyond the scan's end.
      {"inside the scan", [](double x) { return std::exp(-x / 50); }, 0.5, 50 * std::log(2.0)},
      {"beyond the scan", [](double x) { return std::exp(-x / 50); }, 0.01, 50 * std::log(100.0)},
      // A slug centred at 230 running off a scan that ends at 200: its far side.
      {"a slug running off the scan", [](double x) { return std::exp(-std::pow((x - 230) / 40, 2)); }, 0.1,
       230 + 40 * std::sqrt(std::log(10.0))},
      // A slug inside the scan, low at both ends: its downgradient side.
      {"a slug inside the scan", [](double x) { return std::exp(-std::pow((x - 100) / 20, 2)); }, 0.5,
       100 + 20 * std::sqrt(std::log(2.0))},
  };
  const std::vector<double> scan = axis(10, 200, 10);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int calls = 0;
    const LineProfile profile = [&](std::span<const double> x, std::span<double> c) {
      ++calls;
      for (std::size_t n = 0; n < x.size(); ++n) c[n] = row.c(x[n]);
    };
    const std::optional<double> length = furthestCrossing(profile, scan, row.standard, 1e-6);
    ASSERT_TRUE(length.has_value());
    EXPECT_NEAR(*length, row.expected, 1e-6 * row.expected);
    EXPECT_LT(calls, 80);
  }
}

TEST(FurthestCrossing, NoneWhenNothingIsAboveOrItNeverFalls) {
  const std::vector<double> scan = axis(10, 200, 10);
  const LineProfile low = [](std::span<const double> x, std::span<double> c) {
    for (std::size_t n = 0; n < x.size(); ++n) c[n] = 0.001;
  };
  EXPECT_FALSE(furthestCrossing(low, scan, 0.01).has_value());
  const LineProfile high = [](std::span<const double> x, std::span<double> c) {
    for (std::size_t n = 0; n < x.size(); ++n) c[n] = 1;
  };
  EXPECT_FALSE(furthestCrossing(high, scan, 0.01).has_value());
}

}  // namespace
}  // namespace plumex::metrics
