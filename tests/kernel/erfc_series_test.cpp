#include "kernel/erfc_series.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reference_data.hpp"

namespace plumex::kernel {
namespace {

// Values of the defined series to the digits that the worked examples show
// (within one unit of the last digit); where the series differs from the exact
// function (3.4, 3.5, 4) the series' value is the one expected.
TEST(ErfcSeries, WorkedExamples) {
  struct Row {
    double x, expected, lastDigit;
  };
  constexpr Row rows[] = {
      {0.0, 1.0, 0.0},
      {0.5, 0.479500122186953, 1e-15},
      {1.0, 0.157299207050285, 1e-15},
      {3.4, 1.521993e-6, 1e-12},  // power series; exact 1.52199336e-6
      {3.5, 7.43101e-7, 1e-12},   // truncated asymptotic series; exact 7.43098e-7
      {4.0, 1.5417259e-8, 1e-15},
      {5.0, 1.53745979441e-12, 1e-23},
      {14.0, 3.0372298e-87, 1e-94},
      {-3.5, 1.99999925690, 1e-11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.x);
    EXPECT_NEAR(erfcSeries(row.x), row.expected, row.lastDigit);
  }
}

// Bit for bit against a replica of the series in Python doubles
// (tools/kernel_reference.py), across both series, the switch and the ends.
TEST(ErfcSeries, MatchesReplicaBitForBit) {
  const auto rows = testing::readReferenceRows("erfc_series_reference.txt");
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    const double x = testing::toDouble(row.at(0));
    SCOPED_TRACE(row.at(0));
    EXPECT_EQ(erfcSeries(x), testing::toDouble(row.at(1)));
  }
}

// The series run to their fixed ends, as defined: the power series to its
// first term not above 1e-20, the asymptotic one to its smallest term.
double fullSeries(double x) {
  const double c = 1.0 / std::sqrt(4.0 * std::atan(1.0));
  const double a = std::fabs(x);
  if (a > 14.0) return x < 0.0 ? 2.0 : 0.0;
  double r = 0;
  if (a <= 3.4) {
    const double aa = a * a;
    double S = 1.0, p = aa, f = 1.0, term = 0.0;
    int n = 1;
    do {
      f = f * n;
      term = (1.0 / ((2 * n + 1) * f)) * p;
      p = p * aa;
      S = (n % 2 == 1) ? S - term : S + term;
      ++n;
    } while (term > 1.0e-20);
    r = 1.0 - (c * (2.0 * a)) * S;
  } else {
    const double q = 1.0 / (2.0 * (a * a));
    double t = q, S = 1.0, m = 1.0;
    for (int k = 1;; ++k) {
      S = (k % 2 == 1) ? S - t : S + t;
      m = m + 2.0;
      const double next = m * (t * q);
      if (next > t) break;
      t = next;
    }
    r = (1.0 / a) * (c * std::exp(-(a * a))) * S;
  }
  return x < 0.0 ? 2.0 - r : r;
}

// The series stop once their terms can no longer change the sum: the same
// double as running them to their ends, over a dense sweep of both series,
// the switch, powers of two of the partial sums and the ends.
TEST(ErfcSeries, StoppingEarlyChangesNoBit) {
  std::size_t differing = 0;
  for (int i = 0; i <= 1'500'000; ++i) {
    const double x = -14.5 + 29.0 * i / 1'500'000.0;
    if (erfcSeries(x) != fullSeries(x)) ++differing;
  }
  for (double x = 1e-300; x < 14.5; x *= 1.0009) differing += erfcSeries(x) != fullSeries(x);
  for (double x : {3.4, std::nextafter(3.4, 4.0), std::nextafter(3.4, 3.0), 14.0, std::nextafter(14.0, 0.0)}) {
    differing += erfcSeries(x) != fullSeries(x);
  }
  EXPECT_EQ(differing, 0u);
}

TEST(ErfcSeries, SignAndSaturation) {
  const double above14 = std::nextafter(14.0, 20.0);
  EXPECT_EQ(erfcSeries(-0.0), 1.0);
  EXPECT_EQ(erfcSeries(above14), 0.0);
  EXPECT_EQ(erfcSeries(-above14), 2.0);
  EXPECT_EQ(erfcSeries(1.0e300), 0.0);
  EXPECT_EQ(erfcSeries(-std::numeric_limits<double>::infinity()), 2.0);
  EXPECT_GT(erfcSeries(14.0), 0.0);
  // The reflection subtracts last, from the value for |x|.
  for (double x : {1.0e-8, 0.5, 1.0, 3.4, 3.5, 7.25, 14.0}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(erfcSeries(-x), 2.0 - erfcSeries(x));
  }
}

}  // namespace
}  // namespace plumex::kernel
