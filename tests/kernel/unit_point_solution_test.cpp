#include "kernel/unit_point_solution.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "job_a.hpp"
#include "kernel/unit_point_factors.hpp"
#include "reference_data.hpp"

namespace plumex::kernel {
namespace {

// One evaluation as a run makes it: coefficients derived once, and for the
// shared-rule variant the rule built by the caller on [0, t^(1/4)].
double solve(const ProblemData& p, KernelVariant variant, double x, double y, double z, double t) {
  const DerivedCoefficients c = deriveCoefficients(p);
  GaussRule rule;
  if (variant == KernelVariant::SharedRule) gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), p.NGAUSS, rule);
  return unitPointSolution(p, c, variant, rule, x, y, z, t);
}

KernelVariant variantOf(int number) {
  switch (number) {
    case 1: return KernelVariant::SharedRule;
    case 2: return KernelVariant::DecayingSource;
    default: return KernelVariant::Standard;
  }
}

// A row of tests/kernel/data/unit_point_*.txt: name, variant, the job's values,
// x, y, z, t and the expected u.
struct ReferenceCase {
  ProblemData job;
  KernelVariant variant;
  double x, y, z, t, u;
};

ReferenceCase referenceCase(const std::vector<std::string>& row) {
  if (row.size() != 21) throw std::runtime_error("reference row of " + std::to_string(row.size()) + " values");
  const auto value = [&](int i) { return testing::toDouble(row.at(i)); };
  ReferenceCase r;
  r.variant = variantOf(static_cast<int>(value(1)));
  ProblemData& p = r.job;
  p.V = value(2);
  p.ALPHAL = value(3);
  p.ALPHATH = value(4);
  p.ALPHATV = value(5);
  p.DSTAR = value(6);
  p.THICK = value(7);
  p.DECAY = value(8);
  p.RETARD = value(9);
  p.NGAUSS = static_cast<int>(value(10));
  p.NTERMS = static_cast<int>(value(11));
  p.WIDTH = value(12);
  p.Z1 = value(13);
  p.Z2 = value(14);
  p.SRCDECAY = value(15);
  r.x = value(16);
  r.y = value(17);
  r.z = value(18);
  r.t = value(19);
  r.u = value(20);
  return r;
}

TEST(DeriveCoefficients, RetardedCoefficients) {
  ProblemData p = jobA([](ProblemData& q) {
    q.V = 2.5;
    q.ALPHAL = 1.3;
    q.ALPHATH = 0.24;
    q.ALPHATV = 0.04;
    q.DSTAR = 0.01;
    q.RETARD = 3;
    q.WIDTH = 7;
  });
  const DerivedCoefficients c = deriveCoefficients(p);
  // Every division by RETARD is a multiplication by R1 = 1/RETARD; for these
  // values a division would differ in the last bit of VRET and DISPX.
  const double R1 = 1.0 / 3.0;
  EXPECT_EQ(c.VRET, 2.5 * R1);
  EXPECT_NE(c.VRET, 2.5 / 3.0);
  EXPECT_EQ(c.DISPX, (2.5 * 1.3 + 0.01) * R1);
  EXPECT_NE(c.DISPX, (2.5 * 1.3 + 0.01) / 3.0);
  EXPECT_EQ(c.DISPY, (2.5 * 0.24 + 0.01) * R1);
  EXPECT_EQ(c.DISPZ, R1 * (2.5 * 0.04 + 0.01));
  EXPECT_EQ(c.HALFW, 3.5);
}

TEST(DeriveCoefficients, PartialPatch) {
  struct Row {
    double Z1, Z2;
    bool partial;
  };
  constexpr Row rows[] = {
      {0.0, 10.0, false},    {1.0e-6, 10.0, false},       {1.1e-6, 10.0, true},
      {1.0e-7, 10.0, false}, {0.0, 10.0 - 1.0e-6, false}, {0.0, 10.0 - 1.1e-6, true},
      {0.0, 5.0, true},      {2.0, 10.0, true},           {0.0, 12.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.Z1) + " " + std::to_string(row.Z2));
    const ProblemData p = jobA([&](ProblemData& q) {
      q.Z1 = row.Z1;
      q.Z2 = row.Z2;
    });
    EXPECT_EQ(deriveCoefficients(p).PARTIAL, row.partial);
  }
}

// The worked examples, to the digits shown (within one unit of the last).
TEST(UnitPointSolution, WorkedExamples) {
  using V = KernelVariant;
  const auto ngauss = [](int n) { return [n](ProblemData& p) { p.NGAUSS = n; }; };
  const auto decayRetard = [](ProblemData& p) {
    p.DECAY = 0.01;
    p.RETARD = 2;
  };
  const auto half = [](ProblemData& p) { p.Z2 = 5; };
  const auto wide = [](ProblemData& p) {
    p.WIDTH = 1.0e6;
    p.NGAUSS = 256;
  };
  const auto decaying = [](ProblemData& p) { p.SRCDECAY = 0.01; };
  struct Row {
    const char* label;
    ProblemData job;
    V variant;
    double x, y, z, t, expected, lastDigit;
  };
  const std::vector<Row> rows = {
      {"A", jobA(), V::Standard, 50, 0, 5, 100, 0.886913, 1e-6},
      {"A", jobA(), V::Standard, 10, 0, 5, 10, 0.585241, 1e-6},
      {"A", jobA(), V::Standard, 100, 0, 5, 100, 0.403297, 1e-6},
      {"A", jobA(), V::Standard, 50, 3, 5, 100, 0.732640, 1e-6},
      {"A", jobA(), V::Standard, 50, 6, 5, 100, 0.373740, 1e-6},
      {"A shared rule", jobA(), V::SharedRule, 50, 3, 5, 100, 0.732640, 1e-6},
      {"A NGAUSS 20", jobA(ngauss(20)), V::Standard, 50, 0, 5, 100, 0.886886, 1e-6},
      {"A NGAUSS 4", jobA(ngauss(4)), V::Standard, 50, 0, 5, 100, 0.1221, 1e-4},
      {"A DECAY RETARD", jobA(decayRetard), V::Standard, 50, 0, 5, 100, 0.211262, 1e-6},
      {"A DECAY RETARD", jobA(decayRetard), V::Standard, 20, 0, 5, 100, 0.666039, 1e-6},
      {"half", jobA(half), V::Standard, 0.5, 0, 2, 100, 1.00442, 1e-5},
      {"half", jobA(half), V::Standard, 10, 0, 2, 100, 0.998138, 1e-6},
      {"half", jobA(half), V::Standard, 10, 0, 8, 100, 5.23535e-7, 1e-12},
      {"half", jobA(half), V::Standard, 10, 0, 5, 100, 0.499069, 1e-6},
      {"half shared rule", jobA(half), V::SharedRule, 10, 0, 2, 100, 0.998138, 1e-6},
      {"wide", jobA(wide), V::Standard, 100, 0, 5, 100, 0.528070, 1e-6},
      {"wide", jobA(wide), V::Standard, 50, 0, 5, 100, 0.999869, 1e-6},
      {"decaying", jobA(decaying), V::DecayingSource, 50, 0, 5, 100, 0.538457, 1e-6},
      {"decaying", jobA(decaying), V::DecayingSource, 0, 0, 5, 100, 0.367879, 1e-6},
      {"near source", jobA(), V::Standard, 1.1e-6, 0, 5, 100, 0.327, 1e-3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label) + " x=" + std::to_string(row.x) + " y=" + std::to_string(row.y) +
                 " z=" + std::to_string(row.z) + " t=" + std::to_string(row.t));
    EXPECT_NEAR(solve(row.job, row.variant, row.x, row.y, row.z, row.t), row.expected, row.lastDigit);
  }
}

// Bit for bit against a replica of the whole algorithm in Python doubles
// (tools/kernel_reference.py): every variant, odd and even rules, partial
// patches in both series forms, angles beyond 2^53 turns, decaying sources.
TEST(UnitPointSolution, MatchesReplicaBitForBit) {
  const auto rows = testing::readReferenceRows("unit_point_reference.txt");
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at(0));
    const ReferenceCase r = referenceCase(row);
    EXPECT_EQ(solve(r.job, r.variant, r.x, r.y, r.z, r.t), r.u);
  }
}

TEST(UnitPointSolution, SymmetriesAndLimits) {
  const ProblemData a = jobA();
  using V = KernelVariant;
  const double centre = solve(a, V::Standard, 50, 0, 5, 100);
  // Symmetric in y, to rounding.
  EXPECT_NEAR(solve(a, V::Standard, 50, -3, 5, 100), solve(a, V::Standard, 50, 3, 5, 100), 4e-16);
  // |y| = 1e-6 takes the centre-line form, a little more the difference form.
  EXPECT_EQ(solve(a, V::Standard, 50, 1.0e-6, 5, 100), centre);
  EXPECT_EQ(solve(a, V::Standard, 50, -1.0e-6, 5, 100), centre);
  EXPECT_NEAR(solve(a, V::Standard, 50, 1.0000001e-6, 5, 100), centre, 1e-13);
  // Z1 = 1e-7 leaves the patch full-thickness, with a z factor of THICK - 1e-7.
  const ProblemData thin = jobA([](ProblemData& p) { p.Z1 = 1.0e-7; });
  EXPECT_NEAR(solve(thin, V::Standard, 50, 0, 5, 100), centre * ((10 - 1.0e-7) / 10), 2e-16);
  // At z = L/2 every series term vanishes: half the full-thickness value.
  const ProblemData half = jobA([](ProblemData& p) { p.Z2 = 5; });
  EXPECT_NEAR(2 * solve(half, V::Standard, 10, 0, 5, 100), solve(a, V::Standard, 10, 0, 5, 100), 1e-14);
  // An infinitely wide patch: the one-dimensional solution
  // (erfc((x - Ut)/(2 sqrt(Dt))) + e^(Ux/D) erfc((x + Ut)/(2 sqrt(Dt))))/2,
  // evaluated with mpmath at 50 digits.
  const ProblemData wide = jobA([](ProblemData& p) {
    p.WIDTH = 1.0e6;
    p.NGAUSS = 256;
  });
  EXPECT_NEAR(solve(wide, V::Standard, 100, 0, 5, 100), 0.52807049637191129, 2e-15);
  EXPECT_NEAR(solve(wide, V::Standard, 50, 0, 5, 100), 0.99986850453839102, 2e-15);
}

TEST(UnitPointSolution, TimeZeroAndTheSourcePlane) {
  const ProblemData a = jobA([](ProblemData& p) { p.SRCDECAY = 0.01; });
  struct Row {
    double x, y, z, t, expected, expectedDecaying;
  };
  const double decayed = std::exp(-0.01 * 100);
  const Row rows[] = {
      {0, 0, 5, 0, 0, 0},  // t = 0 comes first, even on the source
      {50, 0, 5, 0, 0, 0},
      {0, 0, 5, -1, 0, 0},
      {50, 0, 5, -1e-300, 0, 0},
      {1.0e-6, 5, 10, 100, 1, decayed},  // the patch corner, bounds included
      {1.0e-6, -5, 0, 100, 1, decayed},
      {1.0e-6, 5.0000001, 10, 100, 0, 0},
      {0, 0, 10.000001, 100, 0, 0},
      {0, 0, -1.0e-9, 100, 0, 0},
      {-3, 1, 4, 100, 1, decayed},  // a negative x counts as the source plane
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.x) + " " + std::to_string(row.y) + " " + std::to_string(row.z) + " " +
                 std::to_string(row.t));
    EXPECT_EQ(solve(a, KernelVariant::Standard, row.x, row.y, row.z, row.t), row.expected);
    EXPECT_EQ(solve(a, KernelVariant::DecayingSource, row.x, row.y, row.z, row.t), row.expectedDecaying);
    // The shared-rule variant reads the caller's rule; at t = 0 it is [0, 0].
    EXPECT_EQ(solve(a, KernelVariant::SharedRule, row.x, row.y, row.z, std::max(row.t, 0.0)), row.expected);
  }
}

TEST(UnitPointSolution, UnsupportedNgaussStopsWhereARuleIsBuilt) {
  const ProblemData p = jobA([](ProblemData& q) { q.NGAUSS = 7; });
  const DerivedCoefficients c = deriveCoefficients(p);
  GaussRule rule;
  for (KernelVariant v : {KernelVariant::Standard, KernelVariant::DecayingSource}) {
    EXPECT_EQ(unitPointSolution(p, c, v, rule, 50, 0, 5, 0), 0.0);
    EXPECT_EQ(unitPointSolution(p, c, v, rule, 0, 0, 5, 100), 1.0);
    try {
      unitPointSolution(p, c, v, rule, 50, 0, 5, 100);
      ADD_FAILURE() << "no stop";
    } catch (const GaussRuleStop& stop) {
      EXPECT_EQ(stop.kind, GaussRuleStop::Kind::UnsupportedSize);
      EXPECT_EQ(stop.N, 7);
    }
  }
}

TEST(UnitPointSolution, SharedRuleIsOnlyRead) {
  const ProblemData p = jobA([](ProblemData& q) { q.Z2 = 5; });
  const DerivedCoefficients c = deriveCoefficients(p);
  GaussRule rule;
  rule.X.fill(-1);
  rule.W.fill(-1);
  gaussLegendreRule(0.0, std::sqrt(std::sqrt(100.0)), p.NGAUSS, rule);
  const GaussRule before = rule;
  const double u = unitPointSolution(p, c, KernelVariant::SharedRule, rule, 10, 0, 2, 100);
  EXPECT_NEAR(u, 0.998138, 1e-6);
  EXPECT_EQ(rule.X, before.X);
  EXPECT_EQ(rule.W, before.W);
  // A rule built for another time is used as given, not rebuilt.
  gaussLegendreRule(0.0, std::sqrt(std::sqrt(50.0)), p.NGAUSS, rule);
  EXPECT_NE(unitPointSolution(p, c, KernelVariant::SharedRule, rule, 10, 0, 2, 100), u);
}

// An x factor or a series term whose exponent is exactly 50 is evaluated; one
// just above 50 is exactly 0.
TEST(UnitPointSolution, ExponentCutOffAtFifty) {
  const double above = std::nextafter(50.0, 51.0);
  EXPECT_EQ(detail::xFactor(50.0, 2.0), std::exp(-50.0) * (1.0 / 8.0));
  EXPECT_EQ(detail::xFactor(above, 2.0), 0.0);
  EXPECT_EQ(detail::xFactorFolded(above, -40.0, 2.0), 0.0);

  // One series term: find the s at which its exponent is exactly 50.
  const ProblemData p = jobA([](ProblemData& q) {
    q.Z1 = 2;
    q.Z2 = 7;
    q.NTERMS = 1;
  });
  const DerivedCoefficients c = deriveCoefficients(p);
  const detail::VerticalSeriesSetup v = detail::makeVerticalSeriesSetup(p);
  const double k1 = (v.pi * 1.0) * v.invL;
  double s = 50.0 / ((k1 * k1) * c.DISPZ);
  while (((k1 * k1) * c.DISPZ) * s < 50.0) s = std::nextafter(s, 1e300);
  while (((k1 * k1) * c.DISPZ) * s > 50.0) s = std::nextafter(s, 0.0);
  ASSERT_EQ(((k1 * k1) * c.DISPZ) * s, 50.0);
  const double sAbove = std::nextafter(s, 1e300);
  ASSERT_GT(((k1 * k1) * c.DISPZ) * sAbove, 50.0);
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    const double term = detail::verticalSeries(1.0, s, 1, c.DISPZ, v, shared);
    EXPECT_NEAR(term, (std::sin(0.7 * M_PI) - std::sin(0.2 * M_PI)) * std::cos(0.1 * M_PI) * std::exp(-50.0), 1e-35);
    EXPECT_NE(term, 0.0);
    EXPECT_EQ(detail::verticalSeries(1.0, sAbove, 1, c.DISPZ, v, shared), 0.0);
  }
}

// A source decaying faster than the solute: at long times exp(-E) overflows and
// exp(-SRCDECAY t) underflows, so the plain product is inf or NaN. The result
// must be the finite value, here compared with the same quadrature sum in
// 50-digit arithmetic (tools/kernel_reference.py).
TEST(UnitPointSolution, DecayingSourceSurvivesOverflow) {
  const auto rows = testing::readReferenceRows("unit_point_overflow.txt");
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at(0));
    const ReferenceCase r = referenceCase(row);
    ASSERT_EQ(r.variant, KernelVariant::DecayingSource);
    const double u = solve(r.job, r.variant, r.x, r.y, r.z, r.t);
    EXPECT_TRUE(std::isfinite(u));
    EXPECT_NEAR(u, r.u, 1e-12 * r.u);
  }
}

}  // namespace
}  // namespace plumex::kernel
