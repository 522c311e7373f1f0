// The tabulated evaluation (factor tables and node accumulation) against the
// plain unitPointSolution, which is its definition: every value must be the
// same double, bit for bit, whatever the number of threads and the vector
// width of the node loops.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "job_a.hpp"
#include "kernel/factor_tables.hpp"
#include "kernel/node_accumulation.hpp"
#include "kernel/unit_point_solution.hpp"

namespace plumex::kernel {
namespace {

struct FastCase {
  const char* name;
  KernelVariant variant;
  ProblemData job;
};

// Every variant, full and partial patches, decay and retardation, an odd rule,
// a source decaying faster than the solute, and a long series in several blocks.
std::vector<FastCase> fastCases() {
  const auto partial = [](ProblemData& p) {
    p.Z1 = 2;
    p.Z2 = 5;
  };
  return {
      {"standard_full", KernelVariant::Standard, jobA()},
      {"standard_partial", KernelVariant::Standard, jobA(partial)},
      {"standard_decay_retard", KernelVariant::Standard, jobA([&](ProblemData& p) {
         partial(p);
         p.DECAY = 0.01;
         p.RETARD = 2;
         p.DSTAR = 1e-3;
       })},
      {"standard_odd_rule", KernelVariant::Standard, jobA([&](ProblemData& p) {
         partial(p);
         p.NGAUSS = 15;
       })},
      {"standard_long_series", KernelVariant::Standard, jobA([&](ProblemData& p) {
         partial(p);
         p.NTERMS = 150;
         p.NGAUSS = 20;
       })},
      {"shared_full", KernelVariant::SharedRule, jobA([](ProblemData& p) { p.NGAUSS = 256; })},
      {"shared_partial", KernelVariant::SharedRule, jobA(partial)},
      {"decaying_full", KernelVariant::DecayingSource, jobA([](ProblemData& p) { p.SRCDECAY = 0.01; })},
      {"decaying_partial", KernelVariant::DecayingSource, jobA([&](ProblemData& p) {
         partial(p);
         p.SRCDECAY = 0.02;
         p.DECAY = 0.005;
       })},
      {"decaying_overflow", KernelVariant::DecayingSource, jobA([](ProblemData& p) { p.SRCDECAY = 1.0; })},
      {"decaying_overflow_partial", KernelVariant::DecayingSource, jobA([&](ProblemData& p) {
         p.Z2 = 5;
         p.SRCDECAY = 1.0;
       })},
  };
}

// Nodes behind and on the source plane (x = 1e-6 is still on it), just beyond
// it, on the centre line and at |y| = 1e-6, on both sides of it, at the patch
// edge and at negative y, and z at both boundaries, the patch edges and L/2.
const std::vector<double> kX = {-1.0, 0.0, 1.0e-6, 1.1e-6, 0.5, 10.0, 50.0, 100.0, 900.0, 1000.0};
const std::vector<double> kY = {-6.0, -5.0, -1.0e-6, 0.0, 1.0e-6, 1.5e-6, 3.0, 5.0, 20.0};
const std::vector<double> kZ = {0.0, 2.0, 5.0, 7.5, 10.0};
// t = 0 and below give 0 everywhere; 1000 makes the decaying source overflow.
const std::vector<double> kTimes = {-1.0, 0.0, 1.0e-3, 10.0, 100.0, 1000.0};

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The node loops at one vector width for a scope: each width the processor
// has must give the plain kernel's doubles.
class WidthInUse {
 public:
  explicit WidthInUse(VectorWidth width) : before_(vectorWidth()) { useVectorWidth(width); }
  ~WidthInUse() { useVectorWidth(before_); }
  WidthInUse(const WidthInUse&) = delete;
  WidthInUse& operator=(const WidthInUse&) = delete;

 private:
  VectorWidth before_;
};

// The plain kernel's value, the rule built as a run builds it.
double plain(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, double x, double y, double z,
             double t) {
  GaussRule rule;
  if (variant == KernelVariant::SharedRule) gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), p.NGAUSS, rule);
  return unitPointSolution(p, c, variant, rule, x, y, z, t);
}

TEST(FastPath, GridMatchesPlainKernelBitForBit) {
  for (const FastCase& fc : fastCases()) {
    const DerivedCoefficients c = deriveCoefficients(fc.job);
    UnitSolutionWorkspace ws;
    std::vector<double> u(kX.size() * kY.size() * kZ.size());
    for (double t : kTimes) {
      std::vector<double> expected(u.size());
      for (std::size_t k = 0; k < kZ.size(); ++k) {
        for (std::size_t j = 0; j < kY.size(); ++j) {
          for (std::size_t i = 0; i < kX.size(); ++i) {
            expected[i + kX.size() * (j + kY.size() * k)] = plain(fc.job, c, fc.variant, kX[i], kY[j], kZ[k], t);
          }
        }
      }
      for (const VectorWidth width : availableVectorWidths()) {
        const WidthInUse inUse(width);
        for (int threads : {1, 2, 3}) {
          SCOPED_TRACE(std::string(fc.name) + " t=" + std::to_string(t) + " threads=" + std::to_string(threads) +
                       " width=" + vectorWidthName(width));
          GaussRule rule;
          if (fc.variant == KernelVariant::SharedRule) {
            gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), fc.job.NGAUSS, rule);
          }
          unitSolutionOnGrid(fc.job, c, fc.variant, rule, {kX, kY, kZ}, t, threads, ws, u);
          for (std::size_t n = 0; n < u.size(); ++n) {
            ASSERT_EQ(bits(u[n]), bits(expected[n])) << "node " << n << ": " << u[n] << " against " << expected[n];
          }
        }
      }
    }
  }
}

// The overflow cases above must really reach the guard: the unguarded value of
// this node is not finite, yet the result is (independent reference:
// tests/kernel/data/unit_point_overflow.txt, row overflow_front).
TEST(FastPath, OverflowCaseReachesTheGuard) {
  const ProblemData p = jobA([](ProblemData& q) { q.SRCDECAY = 1.0; });
  const DerivedCoefficients c = deriveCoefficients(p);
  UnitSolutionWorkspace ws;
  GaussRule rule;
  const std::vector<double> x = {1000.0}, y = {0.0}, z = {5.0};
  std::vector<double> u(1);
  unitSolutionOnGrid(p, c, KernelVariant::DecayingSource, rule, {x, y, z}, 1000.0, 1, ws, u);
  EXPECT_NEAR(u[0], 0.002468142661497564, 1e-12);
}

// Observation points: repeated coordinates share table entries and each point
// still gets the plain kernel's value.
TEST(FastPath, PointsMatchPlainKernelBitForBit) {
  const std::vector<double> x = {50.0, 50.0, 10.0, 0.0, 1.0e-6, 1000.0, 10.0, 50.0, 100.0, 1.1e-6};
  const std::vector<double> y = {0.0, 0.0, 3.0, 0.0, 5.0, 0.0, -3.0, 1.0e-6, -1.0e-6, 0.0};
  const std::vector<double> z = {5.0, 2.0, 5.0, 5.0, 10.0, 5.0, 8.0, 2.0, 0.0, 5.0};
  const PointSet points = makePointSet(x, y, z);
  EXPECT_EQ(points.x.size(), 7u);
  EXPECT_EQ(points.y.size(), 6u);
  EXPECT_EQ(points.z.size(), 5u);
  for (const FastCase& fc : fastCases()) {
    const DerivedCoefficients c = deriveCoefficients(fc.job);
    UnitSolutionWorkspace ws;
    std::vector<double> u(x.size());
    for (double t : kTimes) {
      for (const VectorWidth width : availableVectorWidths()) {
        const WidthInUse inUse(width);
        SCOPED_TRACE(std::string(fc.name) + " t=" + std::to_string(t) + " width=" + vectorWidthName(width));
        GaussRule rule;
        if (fc.variant == KernelVariant::SharedRule) {
          gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), fc.job.NGAUSS, rule);
        }
        unitSolutionAtPoints(fc.job, c, fc.variant, rule, points, t, ws, u);
        for (std::size_t q = 0; q < x.size(); ++q) {
          ASSERT_EQ(bits(u[q]), bits(plain(fc.job, c, fc.variant, x[q], y[q], z[q], t))) << "point " << q;
        }
      }
    }
  }
}

// An unsupported NGAUSS stops where the plain kernel stops: only when some
// point needs the integral, never for t <= 0 or on the source plane alone.
TEST(FastPath, UnsupportedRuleStopsOnlyWhereThePlainKernelDoes) {
  const ProblemData p = jobA([](ProblemData& q) { q.NGAUSS = 7; });
  const DerivedCoefficients c = deriveCoefficients(p);
  UnitSolutionWorkspace ws;
  GaussRule rule;
  const std::vector<double> plane = {0.0, 1.0e-6}, beyond = {0.0, 10.0}, y = {0.0}, z = {5.0};
  const std::vector<double> centre = {0.0, 0.0}, middle = {5.0, 5.0};
  std::vector<double> u(2);
  EXPECT_NO_THROW(unitSolutionOnGrid(p, c, KernelVariant::Standard, rule, {plane, y, z}, 100.0, 2, ws, u));
  EXPECT_EQ(u[0], 1.0);
  EXPECT_NO_THROW(unitSolutionOnGrid(p, c, KernelVariant::Standard, rule, {beyond, y, z}, 0.0, 2, ws, u));
  EXPECT_THROW(unitSolutionOnGrid(p, c, KernelVariant::Standard, rule, {beyond, y, z}, 100.0, 2, ws, u), GaussRuleStop);
  const PointSet points = makePointSet(beyond, centre, middle);
  EXPECT_THROW(unitSolutionAtPoints(p, c, KernelVariant::DecayingSource, rule, points, 100.0, ws, u), GaussRuleStop);
}

// A stop request that has not come changes no value; once it has, even a
// series of 2^31 - 1 terms ends at once (without the request this test would
// run for hours: the ctest timeout catches a loop that does not look at it).
TEST(FastPath, StopRequestEndsEvenAnEndlessSeriesAtOnce) {
  std::atomic<int> request{0};
  const ProblemData p = jobA([](ProblemData& q) { q.Z1 = 2, q.Z2 = 5, q.NTERMS = 150, q.NGAUSS = 20; });
  const DerivedCoefficients c = deriveCoefficients(p);
  UnitSolutionWorkspace ws;
  ws.stop = &request;
  GaussRule rule;
  std::vector<double> u(kX.size() * kY.size() * kZ.size());
  unitSolutionOnGrid(p, c, KernelVariant::Standard, rule, {kX, kY, kZ}, 100.0, 2, ws, u);
  for (std::size_t k = 0, n = 0; k < kZ.size(); ++k) {
    for (std::size_t j = 0; j < kY.size(); ++j) {
      for (std::size_t i = 0; i < kX.size(); ++i, ++n) {
        ASSERT_EQ(bits(u[n]), bits(plain(p, c, KernelVariant::Standard, kX[i], kY[j], kZ[k], 100.0))) << n;
      }
    }
  }

  request.store(2);  // SIGINT
  ProblemData endless = p;
  endless.NTERMS = 2147483647;
  const DerivedCoefficients ce = deriveCoefficients(endless);
  unitSolutionOnGrid(endless, ce, KernelVariant::Standard, rule, {kX, kY, kZ}, 100.0, 2, ws, u);
  const PointSet points = makePointSet(kX, std::vector<double>(kX.size(), 0.0), std::vector<double>(kX.size(), 5.0));
  std::vector<double> v(kX.size());
  unitSolutionAtPoints(endless, ce, KernelVariant::DecayingSource, rule, points, 100.0, ws, v);
  SUCCEED();
}

}  // namespace
}  // namespace plumex::kernel
