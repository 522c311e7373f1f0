#include "kernel/gauss_legendre.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/gauss_tables.hpp"
#include "records/text_output.hpp"
#include "reference_data.hpp"

namespace plumex::kernel {
namespace {

constexpr int SIZES[] = {4, 5, 6, 10, 15, 20, 60, 104, 256};

TEST(GaussLegendreRule, WorkedExamples) {
  GaussRule rule;
  gaussLegendreRule(-1.0, 1.0, 4, rule);
  const double x4[] = {0.339981043584856, -0.339981043584856, 0.861136311594053, -0.861136311594053};
  const double w4[] = {0.652145154862546, 0.652145154862546, 0.347854845137454, 0.347854845137454};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(rule.X[i], x4[i], 1e-15);
    EXPECT_NEAR(rule.W[i], w4[i], 1e-15);
  }
  gaussLegendreRule(0.0, 1.0, 5, rule);
  const double x5[] = {0.5, 0.769234655053, 0.230765344947, 0.953089922969, 0.0469100770307};
  const double w5[] = {0.284444444444, 0.239314335250, 0.239314335250, 0.118463442528, 0.118463442528};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(rule.X[i], x5[i], 1e-12);
    EXPECT_NEAR(rule.W[i], w5[i], 1e-12);
  }
}

// The finite mapping bit for bit, against a replica in Python doubles of the
// defined order of operations (tools/kernel_reference.py).
TEST(GaussLegendreRule, FiniteMappingMatchesReplicaBitForBit) {
  const auto rows = testing::readReferenceRows("gauss_rule_reference.txt");
  std::size_t next = 0;
  int rules = 0;
  while (next < rows.size()) {
    const int N = std::stoi(rows[next].at(0));
    const double A = testing::toDouble(rows[next].at(1));
    const double B = testing::toDouble(rows[next].at(2));
    SCOPED_TRACE("N=" + rows[next].at(0));
    ++next;
    GaussRule rule;
    gaussLegendreRule(A, B, N, rule);
    for (int i = 0; i < N; ++i, ++next) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rule.X[i], testing::toDouble(rows.at(next).at(0)));
      EXPECT_EQ(rule.W[i], testing::toDouble(rows.at(next).at(1)));
    }
    ++rules;
  }
  EXPECT_GE(rules, 2);
}

// Legendre P_N and P_N' at x by the three-term recurrence, in quadruple
// precision (the weights near the ends are too sensitive to the root for the
// 64-bit significand of long double).
using Quad = __float128;

void legendre(int N, Quad x, Quad& p, Quad& dp) {
  Quad p0 = 1, p1 = x;
  for (int k = 2; k <= N; ++k) {
    const Quad p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
    p0 = p1;
    p1 = p2;
  }
  p = p1;
  dp = N * (x * p1 - p0) / (x * x - 1);
}

double magnitude(Quad v) { return std::fabs(static_cast<double>(v)); }

// Every tabulated value is the Gauss-Legendre value correctly rounded to
// double: Newton steps on P_N from each abscissa reach a root within half an
// ulp, and the weight 2/((1 - x^2) P_N'(x)^2) at that root is within half an
// ulp of the table's weight.
TEST(GaussLegendreRule, TablesHoldTheRulesToDoublePrecision) {
  for (int N : SIZES) {
    SCOPED_TRACE(N);
    const detail::GaussTable table = detail::findGaussTable(N);
    ASSERT_EQ(table.count, (N + 1) / 2);
    for (int j = 0; j < table.count; ++j) {
      SCOPED_TRACE(j);
      const double xi = table.abscissae[j];
      if (j > 0) {
        EXPECT_GT(xi, table.abscissae[j - 1]);
      }
      EXPECT_EQ(xi == 0.0, N % 2 == 1 && j == 0);
      Quad root = xi, p = 0, dp = 0;
      for (int step = 0; step < 3; ++step) {
        legendre(N, root, p, dp);
        root -= p / dp;
      }
      const double ulpX = std::nextafter(xi, 2.0) - xi;
      EXPECT_LE(magnitude(root - xi), 0.5 * ulpX);
      legendre(N, root, p, dp);
      const Quad weight = 2 / ((1 - root * root) * dp * dp);
      const double w = table.weights[j];
      const double ulpW = std::nextafter(w, 4.0) - w;
      EXPECT_LE(magnitude(weight - w), 0.5 * ulpW);
    }
  }
}

// Order and symmetry on [-1, 1]: for even N +x1, -x1, +x2, -x2, ...; for odd N
// the centre first; mirrored entries carry the same weight.
TEST(GaussLegendreRule, EntryOrder) {
  for (int N : SIZES) {
    SCOPED_TRACE(N);
    GaussRule rule;
    gaussLegendreRule(-1.0, 1.0, N, rule);
    const int first = N % 2;
    if (first == 1) {
      EXPECT_EQ(rule.X[0], 0.0);
    }
    for (int i = first; i < N; i += 2) {
      SCOPED_TRACE(i);
      EXPECT_GT(rule.X[i], 0.0);
      EXPECT_NEAR(rule.X[i + 1], -rule.X[i], 2.3e-16);
      EXPECT_EQ(rule.W[i + 1], rule.W[i]);
      if (i >= first + 2) {
        EXPECT_GT(rule.X[i], rule.X[i - 2]);
      }
    }
  }
}

// For every size and finite A < B the weights add up to B - A and every
// polynomial of degree up to 2N - 1 is integrated exactly, to rounding.
TEST(GaussLegendreRule, IntegratesPolynomialsExactly) {
  struct Interval {
    double A, B;
  };
  constexpr Interval intervals[] = {{0.0, 1.0}, {-1.0, 3.0}, {2.0, 2.5}};
  for (int N : SIZES) {
    for (const Interval& iv : intervals) {
      SCOPED_TRACE("N=" + std::to_string(N) + " on [" + std::to_string(iv.A) + ", " + std::to_string(iv.B) + "]");
      GaussRule rule;
      gaussLegendreRule(iv.A, iv.B, N, rule);
      double total = 0;
      for (int i = 0; i < N; ++i) total += rule.W[i];
      EXPECT_NEAR(total, iv.B - iv.A, 1e-14 * (iv.B - iv.A));
      for (int degree = 1; degree <= 2 * N - 1; ++degree) {
        double sum = 0, magnitude = 0;
        for (int i = 0; i < N; ++i) {
          const double term = rule.W[i] * std::pow(rule.X[i], degree);
          sum += term;
          magnitude += std::fabs(term);
        }
        const double exact = (std::pow(iv.B, degree + 1) - std::pow(iv.A, degree + 1)) / (degree + 1);
        ASSERT_NEAR(sum, exact, 2e-14 * magnitude) << "degree " << degree;
      }
    }
  }
}

TEST(GaussLegendreRule, EqualLimitsGiveZeroWeights) {
  GaussRule rule;
  gaussLegendreRule(0.0, 0.0, 5, rule);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rule.X[i], 0.0);
    EXPECT_EQ(rule.W[i], 0.0);
  }
  gaussLegendreRule(2.75, 2.75, 4, rule);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rule.X[i], 2.75);
}

TEST(GaussLegendreRule, LeavesEntriesBeyondNAlone) {
  GaussRule rule;
  rule.X.fill(-7.0);
  rule.W.fill(-7.0);
  gaussLegendreRule(0.0, 1.0, 15, rule);
  EXPECT_NE(rule.X[14], -7.0);
  EXPECT_EQ(rule.X[15], -7.0);
  EXPECT_EQ(rule.W[15], -7.0);
}

// The logarithmic substitutions integrate e^(-x) over (A, inf) and e^x over
// (-inf, B) exactly for every N: each term w e^(-X) is w/2.
TEST(GaussLegendreRule, SemiInfiniteMappings) {
  for (int N : SIZES) {
    SCOPED_TRACE(N);
    const detail::GaussTable table = detail::findGaussTable(N);
    GaussRule rule;
    gaussLegendreRule(0.0, 1.0e20, N, rule);  // 1e20 itself is +infinity
    const double xi0 = table.abscissae[N % 2 == 1 ? 1 : 0];
    const double w0 = table.weights[N % 2 == 1 ? 1 : 0];
    const int at = N % 2;
    EXPECT_NEAR(rule.X[at], std::log(2.0 / (1.0 + xi0)), 1e-15);
    EXPECT_NEAR(rule.W[at], w0 / (1.0 + xi0), 1e-15);
    double sum = 0;
    for (int i = 0; i < N; ++i) {
      EXPECT_GT(rule.X[i], 0.0);
      sum += rule.W[i] * std::exp(-rule.X[i]);
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);

    gaussLegendreRule(1.5, 3.0e25, N, rule);
    sum = 0;
    for (int i = 0; i < N; ++i) sum += rule.W[i] * std::exp(-rule.X[i]);
    EXPECT_NEAR(sum, std::exp(-1.5), 1e-14);

    gaussLegendreRule(-1.0e20, 1.0, N, rule);  // -1e20 itself is -infinity
    sum = 0;
    for (int i = 0; i < N; ++i) {
      EXPECT_LT(rule.X[i], 1.0);
      sum += rule.W[i] * std::exp(rule.X[i]);
    }
    EXPECT_NEAR(sum, std::exp(1.0), 3e-14);
  }
}

TEST(GaussLegendreRule, InvalidCallsStop) {
  using Kind = GaussRuleStop::Kind;
  struct Row {
    double A, B;
    int N;
    Kind kind;
  };
  constexpr Row rows[] = {
      {1.0, 0.0, 4, Kind::LimitsOutOfOrder},
      {1.0, 0.0, 7, Kind::LimitsOutOfOrder},  // the order is checked first
      {0.0, 1.0, 7, Kind::UnsupportedSize},
      {0.0, 1.0, 1, Kind::UnsupportedSize},
      {0.0, 1.0, 0, Kind::UnsupportedSize},
      {0.0, 1.0, 255, Kind::UnsupportedSize},
      {0.0, 1.0, 257, Kind::UnsupportedSize},
      {-1.0e20, 1.0e20, 7, Kind::UnsupportedSize},
      {-1.0e20, 1.0e20, 4, Kind::BothLimitsInfinite},
      {-5.0e30, 2.0e20, 256, Kind::BothLimitsInfinite},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.N);
    GaussRule rule;
    try {
      gaussLegendreRule(row.A, row.B, row.N, rule);
      ADD_FAILURE() << "no stop";
    } catch (const GaussRuleStop& stop) {
      EXPECT_EQ(stop.kind, row.kind);
      EXPECT_EQ(stop.A, row.A);
      EXPECT_EQ(stop.B, row.B);
      EXPECT_EQ(stop.N, row.N);
    }
  }
  for (int N = -1; N <= 300; ++N) {
    bool supported = false;
    for (int size : SIZES) supported = supported || size == N;
    EXPECT_EQ(isSupportedGaussSize(N), supported) << N;
    EXPECT_EQ(plumex::isGaussSize(N), supported) << N;  // the published sizes are the tables'
  }
  EXPECT_EQ(plumex::gaussSizesText(), "4, 5, 6, 10, 15, 20, 60, 104 or 256");
}

// With both limits infinite the rule has been mapped when the stop comes.
TEST(GaussLegendreRule, BothInfiniteStopsAfterMapping) {
  GaussRule rule;
  EXPECT_THROW(gaussLegendreRule(-1.0e20, 1.0e20, 4, rule), GaussRuleStop);
  const detail::GaussTable table = detail::findGaussTable(4);
  EXPECT_EQ(rule.X[0], 1.0e20);  // ln((1 + x1)/2) + B
  EXPECT_EQ(rule.W[0], table.weights[0] * (1.0 / (1.0 + table.abscissae[0])));
}

// The console messages byte for byte: every record starts with a blank control
// character, shown as CR LF; an empty record is a bare CR LF; the last line end
// stays pending.
TEST(GaussLegendreRule, StopMessagesOnTheConsole) {
  using Kind = GaussRuleStop::Kind;
  const std::string nl = "\r\n";
  const auto line = [&](int column, const std::string& text) {
    return nl + std::string(static_cast<std::size_t>(column - 2), ' ') + text;
  };
  const auto empty = [&](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += nl;
    return out;
  };
  struct Row {
    GaussRuleStop stop;
    std::string expected;
  };
  const Row rows[] = {
      {{Kind::UnsupportedSize, 0.0, 1.0, 7},
       empty(5) + line(41, "*****  ERROR FLAG FROM SUBROUTINE DGAUSS *****") + empty(1) +
           line(21, "SUBROUTINE  DGAUSS  DOES NOT CONTAIN THE  N=   7 ROOTS AND WEIGHT FACTORS") +
           line(21, "FOR THE GAUSS-LEGENDRE QUADRADURE INTEGRATION SCHEME, THEY MUST BE ADDED ") +
           line(31, "PROGRAM SHALL END AFTER FORMAT 4000  IN SUBROUTINE  DGAUSS")},
      {{Kind::LimitsOutOfOrder, 1.0, -2.5, 4},
       empty(9) + line(51, "*****  ERROR IN SUBROUTINE DGAUSS *****") + empty(2) +
           line(41, "THE FOLLOWING VALUES WHERE SPECIFIED") + empty(1) +
           line(31, "LOWER LIMIT OF INTEGRATION   A =   0.100000000000D+01") +
           line(31, "UPPER LIMIT OF INTEGRATION   B =  -0.250000000000D+01") +
           line(18, "NUMBER OF GAUSSIAN INTEGRATION POINTS     N =     4") + empty(1) +
           line(36, "YOU VIOLATED THE CONDITION THAT LIMIT B MUST BE GREATER OR EQUAL THEN LIMIT  A") + empty(1) +
           line(31, "PROGRAM SHALL STOP AFTER FORMAT 1  IN SUBROUTINE  DGAUSS")},
      {{Kind::BothLimitsInfinite, -1.0e20, 1.0e20, 4},
       empty(10) + line(31, "*****  ERROR IN SUBROUTINE  DGAUSS  *****") + empty(1) +
           line(31, "DGAUSS WAS CALLED WITH  A =  -0.100000000000D+21") + line(55, "B =   0.100000000000D+21") +
           line(52, "  N  =   4") + empty(2) +
           line(11,
                "THIS SUBROUTINE CAN NOT HANDLE AN INTEGRAL WHERE BOTH THE UPPER AND LOWER "
                "LIMITS OF INTEGRATION ARE INFINITE") +
           empty(2) + line(21, "WHAT TO DO ...DEFINE A NEW PROBLEM SUCH THAT") + empty(1) +
           line(21, "F(X)*DX (-INF,+INF)  =  F(X)*DX (-INF,0)  +  F(X)*DX (0,+INF)   WHERE  INF = 1.D+20 ") + empty(1) +
           line(21, "PROGRAM SHALL END AFTER FORMAT 90000 IN SUBROUTINE DGAUSS")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.stop.kind));
    records::TextOutput console = records::TextOutput::memoryConsole();
    writeGaussRuleMessage(console, row.stop);
    EXPECT_EQ(console.contents(), row.expected);
  }
}

}  // namespace
}  // namespace plumex::kernel
