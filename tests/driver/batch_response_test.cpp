// The batch evaluation of the runs against sourceResponse point by point, its
// definition: each concentration must be the same double, bit for bit, for
// every program, with step starts that coincide with the time, negative and
// zero increments, times out of order, t = 0 and nodes on the source plane.
#include "driver/batch_response.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/source_history.hpp"
#include "run_fixture.hpp"

namespace plumex {
namespace {

using test::JobRecords;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// As a run asks for it: plumex1 with the rule built for t.
double pointByPoint(const RunJob& job, double x, double y, double z, double t) {
  kernel::GaussRule rule;
  if (job.program.kernel == kernel::KernelVariant::SharedRule) {
    kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), job.problem.NGAUSS, rule);
  }
  return sourceResponse(job, rule, x, y, z, t);
}

struct BatchCase {
  const char* name;
  const Program* program;
  std::vector<SourceStep> steps;
};

// The histories: steps that begin at 0, at 25 (an evaluation time below), one
// that falls back (negative increment), one that adds nothing, and a step
// that begins after an earlier-listed later one.
std::vector<BatchCase> batchCases() {
  return {
      {"plumex1", &PLUMEX1, {}},
      {"plumex2", &PLUMEX2, {}},
      {"plumex3", &PLUMEX3, {{0, 1}, {25, 2}, {40, 0}, {60, -3}, {50, 0.5}}},
      {"plumex4", &PLUMEX4, {{5, 2}, {25, 3}, {80, -4.5}}},
  };
}

JobRecords recordsFor(const BatchCase& bc) {
  JobRecords r(*bc.program);
  r.problem.CO = 2.5;
  r.problem.SRCDECAY = 0.01;
  r.problem.Z1 = 2;  // a partial patch, so the vertical series takes part
  r.problem.Z2 = 7;
  r.history.steps = bc.steps;
  return r;
}

// Source plane, just beyond it, centre line, |y| = 1e-6 and negative y.
const std::vector<double> kX = {0.0, 1.1e-6, 10.0, 50.0, 120.0};
const std::vector<double> kY = {-4.0, -1.0e-6, 0.0, 1.0e-6, 5.0};
const std::vector<double> kZ = {0.0, 2.0, 5.0, 9.0};
// 25 is a step start, 0 gives nothing at all.
const std::vector<double> kTimes = {0.0, 25.0, 70.0, 100.0};

TEST(BatchResponse, GridEqualsSourceResponseAtEveryNode) {
  for (const BatchCase& bc : batchCases()) {
    JobRecords records = recordsFor(bc);
    const RunJob job = records.job();
    ResponseWorkspace workspace;
    std::vector<double> c(kX.size() * kY.size() * kZ.size());
    for (double t : kTimes) {
      for (int threads : {1, 2}) {
        SCOPED_TRACE(std::string(bc.name) + " t=" + std::to_string(t) + " threads=" + std::to_string(threads));
        kernel::GaussRule rule;
        if (job.program.kernel == kernel::KernelVariant::SharedRule) {
          kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), job.problem.NGAUSS, rule);
        }
        sourceResponseOnGrid(job, rule, {kX, kY, kZ}, t, threads, workspace, c);
        for (std::size_t k = 0; k < kZ.size(); ++k) {
          for (std::size_t j = 0; j < kY.size(); ++j) {
            for (std::size_t i = 0; i < kX.size(); ++i) {
              const double expected = pointByPoint(job, kX[i], kY[j], kZ[k], t);
              ASSERT_EQ(bits(c[i + kX.size() * (j + kY.size() * k)]), bits(expected))
                  << "node (" << kX[i] << ", " << kY[j] << ", " << kZ[k] << ")";
            }
          }
        }
      }
    }
  }
}

// Output times in blocks over several threads: each time's values equal
// sourceResponse's, with the times computed afresh from their number.
TEST(BatchResponse, OutputTimesEqualSourceResponse) {
  for (const BatchCase& bc : batchCases()) {
    JobRecords records = recordsFor(bc);
    ProblemData& p = records.problem;
    p.NOBS = 4;
    p.XOBS = {50.0, 0.0, 50.0, 120.0};
    p.YOBS = {0.0, 3.0, -1.0e-6, 4.0};
    p.ZOBS = {5.0, 5.0, 2.0, 5.0};
    p.tMIN = 0.0;
    p.DELt = 12.5;  // 25 and 50 are output times 3 and 5
    const RunJob job = records.job();
    const kernel::PointSet points = observationPoints(p);
    for (int threads : {1, 3}) {
      SCOPED_TRACE(std::string(bc.name) + " threads=" + std::to_string(threads));
      std::vector<PointsWorkspace> workspaces(static_cast<std::size_t>(threads));
      constexpr std::int32_t first = 1, count = 9;
      std::vector<double> values(count * 4);
      concentrationsAtOutputTimes(job, points, first, count, workspaces, values);
      for (std::int32_t b = 0; b < count; ++b) {
        const double t = outputTime(p, first + b);
        EXPECT_EQ(t, 12.5 * b);
        for (std::size_t j = 0; j < 4; ++j) {
          ASSERT_EQ(bits(values[static_cast<std::size_t>(b) * 4 + j]),
                    bits(pointByPoint(job, p.XOBS[j], p.YOBS[j], p.ZOBS[j], t)))
              << "time " << t << ", point " << j + 1;
        }
      }
    }
  }
}

// Unit responses kept by elapsed time serve one evaluation only: workspaces
// used again for a job with another velocity give that job's values, not the
// earlier job's kept at the same elapsed times.
TEST(BatchResponse, ReusedWorkspacesKeepNothingFromAnEarlierJob) {
  for (const BatchCase& bc : batchCases()) {
    if (bc.steps.empty()) continue;
    SCOPED_TRACE(bc.name);
    JobRecords records = recordsFor(bc);
    ProblemData& p = records.problem;
    p.NOBS = 2;
    p.XOBS = {50.0, 120.0};
    p.YOBS = {0.0, 4.0};
    p.ZOBS = {5.0, 2.0};
    p.tMIN = 12.5;
    p.DELt = 12.5;
    std::vector<PointsWorkspace> workspaces(2);
    std::vector<double> values(8 * 2);
    concentrationsAtOutputTimes(records.job(), observationPoints(p), 1, 8, workspaces, values);
    p.V = 1.7 * p.V;
    const RunJob faster = records.job();
    concentrationsAtOutputTimes(faster, observationPoints(p), 1, 8, workspaces, values);
    for (std::int32_t b = 0; b < 8; ++b) {
      for (std::size_t j = 0; j < 2; ++j) {
        ASSERT_EQ(bits(values[static_cast<std::size_t>(b) * 2 + j]),
                  bits(pointByPoint(faster, p.XOBS[j], p.YOBS[j], p.ZOBS[j], outputTime(p, b + 1))))
            << "time " << outputTime(p, b + 1) << ", point " << j + 1;
      }
    }
  }
}

// The cache itself: found by the elapsed time's exact bits, bounded, emptied
// when closed, and whole after its table grows.
TEST(UnitResponseCache, KeepsByExactElapsedTimeWithinItsBound) {
  UnitResponseCache cache;
  const std::vector<double> a{1.0, 2.0}, b{3.0, 4.0};
  cache.keep(5.0, a);
  EXPECT_EQ(cache.find(5.0), nullptr) << "a closed cache keeps nothing";
  cache.begin(2, 3 * 2 * sizeof(double));  // room for three responses
  cache.keep(5.0, a);
  cache.keep(std::nextafter(5.0, 6.0), b);
  ASSERT_NE(cache.find(5.0), nullptr);
  EXPECT_EQ(std::vector<double>(cache.find(5.0), cache.find(5.0) + 2), a);
  EXPECT_EQ(std::vector<double>(cache.find(std::nextafter(5.0, 6.0)), cache.find(std::nextafter(5.0, 6.0)) + 2), b);
  EXPECT_EQ(cache.find(std::nextafter(5.0, 4.0)), nullptr);
  cache.keep(0.0, a);
  cache.keep(7.0, std::vector<double>{1.0});  // not a response of this evaluation's points
  EXPECT_EQ(cache.find(0.0), nullptr);
  EXPECT_EQ(cache.find(7.0), nullptr);
  cache.keep(8.0, a);
  cache.keep(9.0, b);  // beyond the bound: computed again, not kept
  EXPECT_NE(cache.find(8.0), nullptr);
  EXPECT_EQ(cache.find(9.0), nullptr);
  cache.end();
  EXPECT_EQ(cache.find(5.0), nullptr);
  cache.begin(1, 1 << 20);
  EXPECT_EQ(cache.find(5.0), nullptr) << "opened again: empty";
  for (int k = 1; k <= 500; ++k) cache.keep(0.1 * k, std::vector<double>{static_cast<double>(k)});
  for (int k = 1; k <= 500; ++k) {
    ASSERT_NE(cache.find(0.1 * k), nullptr) << k;
    EXPECT_EQ(*cache.find(0.1 * k), k);
  }
}

// An unsupported NGAUSS leaves the runs to go point by point.
TEST(BatchResponse, OnlyWithASupportedRule) {
  JobRecords records(PLUMEX3);
  EXPECT_TRUE(batchEvaluationPossible(records.job()));
  records.problem.NGAUSS = 7;
  EXPECT_FALSE(batchEvaluationPossible(records.job()));
}

}  // namespace
}  // namespace plumex
