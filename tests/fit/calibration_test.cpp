#include "fit/calibration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ade_model.hpp"
#include "tooling/failure.hpp"

namespace plumex::fit {
namespace {

using testing::AdeModel;
using testing::adeObservations;
using testing::adeParameters;

const std::vector<double> kTruth{0.5, 5.0, 100.0};  // V m/d, ALPHAL m, C0 mg/L

ModelFactory adeFactory(const Observations& o) {
  return [&o] { return std::make_unique<AdeModel>(o); };
}

TEST(Calibration, NoiseFreeDataRecoveredFromEveryStart) {
  for (Scale scale : {Scale::log, Scale::linear}) {
    SCOPED_TRACE(scale == Scale::log ? "log" : "linear");
    Observations o = adeObservations(kTruth, 0, 1);
    CalibrationSettings s;
    s.residuals = {scale, defaultFloor(o)};
    s.search.starts = 10;
    s.search.threads = 2;
    Calibration c = calibrate(adeFactory(o), o, adeParameters(), s);
    ASSERT_FALSE(c.search.optima.empty());
    for (std::size_t i = 0; i < kTruth.size(); ++i) EXPECT_NEAR(c.estimates[i].value, kTruth[i], 1e-6 * kTruth[i]) << i;
    // Every start, wherever the hypercube put it, ends at the true values.
    for (const LocalFit& f : c.search.fits)
      for (std::size_t i = 0; i < kTruth.size(); ++i)
        EXPECT_NEAR(f.values[i], kTruth[i], 1e-6 * kTruth[i]) << "start " << i;
    EXPECT_EQ(c.search.optima.size(), 1u);
    EXPECT_EQ(c.used, 60);
    EXPECT_EQ(c.dof, 57);
  }
}

// With 10 % multiplicative (log-normal) noise the log residuals are exactly
// the model's error distribution, so the 95 % intervals should hold the true
// value in about 95 % of the data sets; over 50 sets and 3 values (150
// intervals) the binomial spread of the count is about 2.7, so 90 .. 99 %
// is a wide margin.
TEST(Calibration, IntervalsCoverTheTrueValues) {
  int covered = 0, total = 0;
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    Observations o = adeObservations(kTruth, 0.1, seed);
    CalibrationSettings s;
    s.residuals = {Scale::log, defaultFloor(o)};
    s.search.starts = 1;
    Calibration c = calibrate(adeFactory(o), o, adeParameters(), s);
    for (std::size_t i = 0; i < kTruth.size(); ++i) {
      covered += c.estimates[i].lower95 <= kTruth[i] && kTruth[i] <= c.estimates[i].upper95;
      ++total;
    }
  }
  const double coverage = static_cast<double>(covered) / total;
  EXPECT_GE(coverage, 0.90);
  EXPECT_LE(coverage, 0.99);
}

TEST(Calibration, ValuesThatOnlyActTogetherAreFlagged) {
  // V and RETARD enter only as V / RETARD: their estimates are correlated near 1.
  Observations o = adeObservations({0.5, 5.0, 100.0, 2.0}, 0.05, 7);
  auto parameters = adeParameters();
  parameters.push_back({"RETARD", 1.5, 1, 10, false});
  CalibrationSettings s;
  s.residuals = {Scale::log, defaultFloor(o)};
  s.search.starts = 1;
  Calibration c = calibrate(adeFactory(o), o, parameters, s);
  auto pairs = unidentifiablePairs(c);
  EXPECT_NE(std::find(pairs.begin(), pairs.end(), std::make_pair(0, 3)), pairs.end());
  EXPECT_NEAR(c.estimates[0].value / c.estimates[3].value, 0.25, 0.25 * 0.05);
}

TEST(Calibration, StatisticsFollowTheirFormulas) {
  Observations o = adeObservations(kTruth, 0.1, 3);
  o.rows[5].nonDetect = true;  // a non-detect far below the model (limit 1e-9) adds nothing
  o.rows[5].value = 1e-9;
  CalibrationSettings s;
  s.residuals = {Scale::log, defaultFloor(o)};
  s.search.starts = 1;
  Calibration c = calibrate(adeFactory(o), o, adeParameters(), s);
  double ss = 0;
  for (double r : c.residuals) ss += r * r;
  EXPECT_EQ(c.nonDetectsAbove, 1);  // the model is far above 1e-9 there
  EXPECT_EQ(c.used, 60);
  EXPECT_DOUBLE_EQ(c.objective, ss);
  EXPECT_DOUBLE_EQ(c.rmse, std::sqrt(ss / 60));
  EXPECT_DOUBLE_EQ(c.aic, 60 * std::log(ss / 60) + 6);
  EXPECT_NEAR(c.t975, 2.00247, 1e-5);  // Student's t, 57 degrees of freedom
  EXPECT_TRUE(c.scaled);
  for (std::size_t i = 0; i < 3; ++i) {
    const Estimate& e = c.estimates[i];
    // Log values: the interval is symmetric in log.
    EXPECT_NEAR(std::log(e.upper95 / e.value), c.t975 * e.se / e.value, 1e-12);
    EXPECT_NEAR(std::log(e.value / e.lower95), c.t975 * e.se / e.value, 1e-12);
    EXPECT_DOUBLE_EQ(c.correlation[i * 3 + i], 1);
  }
}

// The textbook solution is proportional to C0: a model that says so has its
// Jacobian column scaled from the concentrations, with fewer evaluations and
// the same optimum and intervals (a column taken from concentrations at
// other values than the Jacobian's would move the optimum).
class ProportionalAdeModel final : public ConcentrationModel {
 public:
  explicit ProportionalAdeModel(const Observations& o) : ade_(o) {}
  bool concentrations(std::span<const double> values, std::span<double> out) override {
    return ade_.concentrations(values, out);
  }
  bool proportionalTo(std::size_t index) const override { return index == 2; }

 private:
  AdeModel ade_;
};

TEST(Calibration, AValueTheConcentrationsAreProportionalToCostsNoEvaluations) {
  for (Scale scale : {Scale::log, Scale::linear}) {
    SCOPED_TRACE(scale == Scale::log ? "log" : "linear");
    Observations o = adeObservations(kTruth, 0.1, 11);
    o.rows[7].nonDetect = true;  // far above the model: a residual of its own kind
    o.rows[7].value = 1e3;
    CalibrationSettings s;
    s.residuals = {scale, defaultFloor(o)};
    s.search.starts = 3;
    s.search.threads = 1;
    const Calibration plain = calibrate(adeFactory(o), o, adeParameters(), s);
    const Calibration scaled =
        calibrate([&o] { return std::make_unique<ProportionalAdeModel>(o); }, o, adeParameters(), s);
    EXPECT_LT(scaled.search.evaluations, plain.search.evaluations);
    for (std::size_t i = 0; i < kTruth.size(); ++i) {
      const Estimate &a = plain.estimates[i], &b = scaled.estimates[i];
      EXPECT_NEAR(b.value, a.value, 1e-7 * a.value) << i;
      EXPECT_NEAR(b.se, a.se, 1e-6 * a.se) << i;
    }
  }
}

// The solver stops within a small fraction of the standard errors of the
// optimum: the estimates of a solve with tolerances at the limits of the
// doubles lie within 1e-4 standard errors of the default's.
TEST(Calibration, StopsWithinAFractionOfTheStandardErrors) {
  for (double sigma : {0.02, 0.3}) {
    SCOPED_TRACE(sigma);
    Observations o = adeObservations(kTruth, sigma, 5);
    CalibrationSettings s;
    s.residuals = {Scale::log, defaultFloor(o)};
    s.search.starts = 1;
    const Calibration usual = calibrate(adeFactory(o), o, adeParameters(), s);
    s.search.solve.precision = 1e-9;
    s.search.solve.parameterTolerance = 1e-15;
    const Calibration tight = calibrate(adeFactory(o), o, adeParameters(), s);
    for (std::size_t i = 0; i < kTruth.size(); ++i)
      EXPECT_LE(std::abs(usual.estimates[i].value - tight.estimates[i].value), 1e-4 * tight.estimates[i].se) << i;
  }
}

TEST(Calibration, FewerMeasuredValuesThanEstimatesRefused) {
  Observations o = adeObservations(kTruth, 0, 1);
  o.rows.resize(4);
  o.rows[1].nonDetect = o.rows[2].nonDetect = true;
  CalibrationSettings s;
  try {
    calibrate(adeFactory(o), o, adeParameters(), s);
    ADD_FAILURE();
  } catch (const tooling::Failure& e) {
    EXPECT_STREQ(e.what(), "synthetic.csv: 2 measured concentrations (non-detects not counted) for 3 estimated values");
    EXPECT_EQ(e.status(), tooling::REFUSEDSTATUS);
  }
}

// A model that refuses every value, or gives a concentration that is not finite
// at one observation: no start can be solved, and the message says why.
class BrokenModel final : public ConcentrationModel {
 public:
  BrokenModel(const Observations& o, bool refuses) : ade_(o), refuses_(refuses) {}
  bool concentrations(std::span<const double> values, std::span<double> out) override {
    if (refuses_) return false;
    ade_.concentrations(values, out);
    out[4] = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  std::string refusal() const override { return refuses_ ? "Z1 must be >= 0" : ""; }

 private:
  AdeModel ade_;
  bool refuses_;
};

TEST(Calibration, NoSolutionSaysWhy) {
  Observations o = adeObservations(kTruth, 0, 1);
  CalibrationSettings s;
  s.residuals = {Scale::log, defaultFloor(o)};
  s.search.starts = 2;
  struct Case {
    const char* name;
    ModelFactory factory;
    const char* message;
  };
  const Case cases[] = {
      {"refused", [&o] { return std::make_unique<BrokenModel>(o, true); },
       "no start gave a solution: the job's checks refuse the values of every start (the initial values: Z1 must be >= "
       "0)"},
      {"not finite", [&o] { return std::make_unique<BrokenModel>(o, false); },
       "synthetic.csv:6: no start gave a solution: the job gives the concentration nan here at the initial values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      calibrate(c.factory, o, adeParameters(), s);
      ADD_FAILURE();
    } catch (const tooling::Failure& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.status(), tooling::REFUSEDSTATUS);
    }
  }
}

}  // namespace
}  // namespace plumex::fit
