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
