/*
 * Checks that evaluating a job at grouped observations gives the library's own breakthrough
 * values, that the unit responses of a stepped release sum back to the direct evaluation, and that
 * a known release is recovered from them. Observations come from atWells, are grouped by point,
 * and are evaluated through a Workspace and a buffer that evaluateAt fills in place.
 */
#include "fit/evaluation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fit/release_history.hpp"

namespace plumex::fit {
namespace {

const std::filesystem::path kData = PLUMEX_TEST_DATA_DIR;

// Observations at the job's wells, times 50 .. 1000 d; values left at 0.
Observations atWells(const Job& job, bool interleave) {
  Observations o;
  for (int k = 1; k <= 20; ++k)
    for (int j = 0; j < job.values.NOBS; ++j) {
      Observation r;
      r.point = {job.values.XOBS[j], job.values.YOBS[j], job.values.ZOBS[j]};
      // With interleave the times run from 1000 d down to 50 d, so the rows are out of time order
      // and grouping by point has to put them back.
      r.time = 50.0 * (interleave ? 21 - k : k);
      o.rows.push_back(r);
    }
  return o;
}

TEST(Evaluation, EachObservationGetsTheLibrarysValueAtItsPointAndTime) {
  const Job job = readJob(kData / "WELLS.INP", 1);
  Observations o = atWells(job, true);
  PointGroups groups = groupByPoint(o);
  // The 60 rows, 20 times at each of the 3 wells, collapse to 3 points.
  ASSERT_EQ(groups.points.size(), 3u);
  Workspace workspace;
  std::vector<double> buffer, out(o.rows.size());
  evaluateAt(job, groups, workspace, buffer, out);
  for (std::size_t i = 0; i < o.rows.size(); ++i) {
    const Point p = o.rows[i].point;
    const double t = o.rows[i].time;
    // The two values must be exactly equal, not merely close: the evaluation of a single point at
    // a single time is the reference.
    EXPECT_EQ(out[i], breakthrough(job, std::span<const Point>(&p, 1), std::span<const double>(&t, 1))[0]) << i;
  }
}

TEST(Evaluation, UnitResponsesAddUpToTheHistogram) {
  const Job job = readJob(kData / "RELEASE.INP", 4);
  Observations o = atWells(job, false);
  const std::vector<double> starts(job.values.HTIME.begin(), job.values.HTIME.end());
  // Each column of G holds the response at every observation to one step of unit level starting at
  // its start time.
  const Eigen::MatrixXd G = unitResponses(job, starts, o);
  // Weighting the columns by the job's first three HCONC levels should give the full history.
  const Eigen::VectorXd levels = Eigen::Map<const Eigen::VectorXd>(job.values.HCONC.data(), 3);
  const Eigen::VectorXd sum = G * levels;
  Workspace workspace;
  std::vector<double> buffer, direct(o.rows.size());
  evaluateAt(job, groupByPoint(o), workspace, buffer, direct);
  for (std::size_t i = 0; i < o.rows.size(); ++i)
    EXPECT_NEAR(sum(static_cast<Eigen::Index>(i)), direct[i], 1e-12 * std::max(1.0, direct[i])) << i;
  // Before a step starts its column is 0.
  for (std::size_t i = 0; i < o.rows.size(); ++i)
    if (o.rows[i].time <= starts[2]) {
      // A step whose start lies at or after the observation time contributes nothing.
      EXPECT_EQ(G(static_cast<Eigen::Index>(i), 2), 0);
    }
}

// The brief's release: 3 steps (100, 50, 20 from 0, 365, 730 d) seen at 3
// wells with 5 % noise, recovered within 5 % per step.
TEST(Evaluation, KnownReleaseRecoveredThroughTheLibrary) {
  const Job job = readJob(kData / "RELEASE.INP", 4);
  Observations o = atWells(job, false);
  const Eigen::MatrixXd G = unitResponses(job, {0, 365, 730}, o);
  Workspace workspace;
  std::vector<double> buffer, truth(o.rows.size());
  evaluateAt(job, groupByPoint(o), workspace, buffer, truth);
  std::mt19937_64 engine(17);
  // Keeping the top 53 bits and adding half a unit gives a value strictly inside (0, 1), so the
  // log in Box-Muller never sees 0.
  auto uniform = [&] { return (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53; };
  Eigen::VectorXd d(G.rows()), w(G.rows());
  for (Eigen::Index i = 0; i < G.rows(); ++i) {
    const double z = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
    // The noise is 5 % of the true value, but never less than 0.025 (5 % of 0.5), so values near
    // zero still get a finite weight.
    const double sd = 0.05 * std::max(truth[static_cast<std::size_t>(i)], 0.5);
    d(i) = truth[static_cast<std::size_t>(i)] + sd * z;
    w(i) = 1 / sd;
  }
  HistoryEstimate h = estimateHistory(G, d, w, true);
  const double levels[] = {100, 50, 20};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(h.concentration[k], levels[k], 0.05 * levels[k]) << k;
}

}  // namespace
}  // namespace plumex::fit
