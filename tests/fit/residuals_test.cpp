/*
 * Tests how a single observation becomes a weighted residual on a linear or log scale. A
 * non-detect counts only when the model exceeds its limit, and on the log scale values are clamped
 * to a floor. The tests also cover how weightOf derives a weight from an sd or a weight column,
 * and how defaultFloor is chosen from the data.
 */
#include "fit/residuals.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace plumex::fit {
namespace {

// Only the value is set; every other field keeps its default, so the observation is measured with
// no spread.
Observation measured(double c) {
  Observation o;
  o.value = c;
  return o;
}

// The limit is stored as the value, with the nonDetect flag set.
Observation nonDetect(double limit) {
  Observation o = measured(limit);
  o.nonDetect = true;
  return o;
}

TEST(Residuals, NonDetectPenalisedOnlyAboveItsLimit) {
  struct Case {
    Scale scale;
    double modelled;
    double expected;
  };
  // Each model is a scale paired with a floor; the log model's floor is 1e-6.
  const ResidualModel linear{Scale::linear, 0}, log{Scale::log, 1e-6};
  const Case cases[] = {
      {Scale::linear, 0.0, 0},        // far below
      {Scale::linear, 0.004, 0},      // below
      {Scale::linear, 0.005, 0},      // at the limit: not above it
      {Scale::linear, 0.007, 0.002},  // above: the excess
      {Scale::log, 1e-9, 0},          // below the floor too
      {Scale::log, 0.005, 0},
      {Scale::log, 0.05, std::log(10.0)},  // a decade above
      {Scale::log, 0.0050001, std::log(1.00002)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modelled);
    const ResidualModel& model = c.scale == Scale::linear ? linear : log;
    // With weight 1, linear gives 0.007 - 0.005 = 0.002, and log gives ln(0.05 / 0.005) = ln 10.
    EXPECT_NEAR(residual(model, nonDetect(0.005), 1.0, c.modelled), c.expected, 1e-12);
    // aboveLimit must hold exactly when the residual is nonzero, so it is false at the limit
    // itself.
    EXPECT_EQ(aboveLimit(nonDetect(0.005), c.modelled), c.expected != 0);
  }
}

TEST(Residuals, MeasuredValuesOnBothScalesWithWeights) {
  const ResidualModel linear{Scale::linear, 0}, log{Scale::log, 1e-3};
  // The linear residual is weight * (modelled - observed): 0.5 * (3 - 2) = 0.5.
  EXPECT_DOUBLE_EQ(residual(linear, measured(2), 0.5, 3), 0.5);
  EXPECT_DOUBLE_EQ(residual(linear, measured(2), 1, 1), -1);
  // The log residual is ln(modelled / observed): ln(2e^0.25 / 2) = 0.25.
  EXPECT_DOUBLE_EQ(residual(log, measured(2), 1, 2 * std::exp(0.25)), 0.25);
  // A zero measurement and a zero model both sit on the floor.
  EXPECT_DOUBLE_EQ(residual(log, measured(0), 1, 0), 0);
  // The zero measurement is raised to the floor 1e-3, so ln(1 / 1e-3) = -ln(1e-3), about 6.9.
  EXPECT_DOUBLE_EQ(residual(log, measured(0), 1, 1), -std::log(1e-3));

  Observation o = measured(4);
  o.sd = 0.5;
  o.weight = 3;
  // On the linear scale the weight is 1 / sd = 1 / 0.5 = 2.
  EXPECT_DOUBLE_EQ(weightOf(o, Spread::sd, Scale::linear), 2);
  EXPECT_DOUBLE_EQ(weightOf(o, Spread::sd, Scale::log), 8);  // sd of ln c is sd / c
  // An explicit weight is used unchanged on either scale.
  EXPECT_DOUBLE_EQ(weightOf(o, Spread::weight, Scale::log), 3);
  EXPECT_DOUBLE_EQ(weightOf(o, Spread::none, Scale::linear), 1);
}

TEST(Residuals, DefaultFloorIsAThousandthOfTheSmallestValue) {
  Observations o;
  o.rows = {measured(0), measured(0.3), nonDetect(0.02), measured(5)};
  // The smallest positive value, 0.02, comes from the non-detect's limit; the zero is skipped,
  // giving 0.02 / 1000 = 2e-5.
  EXPECT_DOUBLE_EQ(defaultFloor(o), 2e-5);
}

}  // namespace
}  // namespace plumex::fit
