#include "kernel/gauss_legendre.hpp"

#include <cmath>

#include "kernel/gauss_tables.hpp"
#include "records/layout.hpp"
#include "records/text_output.hpp"

namespace plumex::kernel {
namespace {

// A lower limit at or below -INF stands for minus infinity, an upper limit at
// or above +INF for plus infinity.
constexpr double INF = 1.0e20;

enum class Mapping { Finite, LowerInfinite, UpperInfinite };

// Maps one entry (xi, w) of the rule on [-1, 1]. The finite case keeps its
// order of operations: the mapped values must not move in the last digit.
inline void mapEntry(Mapping mapping, double A, double B, double xi, double w, double& X, double& W) {
  switch (mapping) {
    case Mapping::LowerInfinite:  // x = B + ln((1 + xi)/2), dx = dxi/(1 + xi)
      W = w * (1.0 / (1.0 + xi));
      X = std::log((1.0 + xi) * 0.5) + B;
      break;
    case Mapping::UpperInfinite:  // x = A + ln(2/(1 + xi)), |dx| = dxi/(1 + xi)
      W = w * (1.0 / (1.0 + xi));
      X = std::log(2.0 * (1.0 / (1.0 + xi))) + A;
      break;
    case Mapping::Finite:
      W = (w * (B - A)) * 0.5;
      X = (((xi * (B - A)) + B) + A) * 0.5;
      break;
  }
}

}  // namespace

bool isSupportedGaussSize(int N) noexcept { return detail::findGaussTable(N).count != 0; }

void gaussLegendreRule(double A, double B, int N, GaussRule& rule) {
  if (B < A) throw GaussRuleStop{GaussRuleStop::Kind::LimitsOutOfOrder, A, B, N};
  const detail::GaussTable table = detail::findGaussTable(N);
  if (table.count == 0) throw GaussRuleStop{GaussRuleStop::Kind::UnsupportedSize, A, B, N};

  const Mapping mapping = A <= -INF ? Mapping::LowerInfinite : B >= INF ? Mapping::UpperInfinite : Mapping::Finite;
  // Entries in index order: the centre first for odd N, then +xi, -xi pairs
  // from the smallest positive abscissa outward.
  int next = 0;
  int first = 0;
  if (N % 2 == 1) {
    mapEntry(mapping, A, B, table.abscissae[0], table.weights[0], rule.X[0], rule.W[0]);
    next = 1;
    first = 1;
  }
  for (int j = first; j < table.count; ++j) {
    const double xi = table.abscissae[j];
    const double w = table.weights[j];
    mapEntry(mapping, A, B, xi, w, rule.X[next], rule.W[next]);
    mapEntry(mapping, A, B, -xi, w, rule.X[next + 1], rule.W[next + 1]);
    next += 2;
  }
  // The rule is left mapped in place before this stop, as the caller may see it.
  if (mapping == Mapping::LowerInfinite && B >= INF) {
    throw GaussRuleStop{GaussRuleStop::Kind::BothLimitsInfinite, A, B, N};
  }
}

void writeGaussRuleMessage(records::TextOutput& console, const GaussRuleStop& stop) {
  using records::parseLayout;
  using records::RecordLayout;
  switch (stop.kind) {
    case GaussRuleStop::Kind::LimitsOutOfOrder: {
      static const RecordLayout layout = parseLayout(
          "(/,/,/,/,/,/,/,/,/,50X,'*****  ERROR IN SUBROUTINE DGAUSS *****',/,/,/,40X,"
          "'THE FOLLOWING VALUES WHERE SPECIFIED',/,/,30X,'LOWER LIMIT OF INTEGRATION   A = ',"
          "D20.12,/,30X,'UPPER LIMIT OF INTEGRATION   B = ',D20.12,/,17X,"
          "'NUMBER OF GAUSSIAN INTEGRATION POINTS     N = ',I5,/,/,35X,"
          "'YOU VIOLATED THE CONDITION THAT LIMIT B MUST BE GREATER OR EQUAL THEN LIMIT  A',/,/,"
          "30X,'PROGRAM SHALL STOP AFTER FORMAT 1  IN SUBROUTINE  DGAUSS')");
      records::writeRecords(console, layout, {stop.A, stop.B, stop.N});
      break;
    }
    case GaussRuleStop::Kind::UnsupportedSize: {
      static const RecordLayout layout = parseLayout(
          "(/,/,/,/,/,40X,'*****  ERROR FLAG FROM SUBROUTINE DGAUSS *****',/,/,20X,"
          "'SUBROUTINE  DGAUSS  DOES NOT CONTAIN THE  N= ',I3,' ROOTS AND WEIGHT FACTORS',/,20X,"
          "'FOR THE GAUSS-LEGENDRE QUADRADURE INTEGRATION SCHEME, THEY MUST BE ADDED ',/,30X,"
          "'PROGRAM SHALL END AFTER FORMAT 4000  IN SUBROUTINE  DGAUSS')");
      records::writeRecords(console, layout, {stop.N});
      break;
    }
    case GaussRuleStop::Kind::BothLimitsInfinite: {
      static const RecordLayout layout = parseLayout(
          "(/,/,/,/,/,/,/,/,/,/,30X,'*****  ERROR IN SUBROUTINE  DGAUSS  *****',/,/,30X,"
          "'DGAUSS WAS CALLED WITH  A = ',D20.12,/,54X,'B = ',D20.12,/,51X,'  N  = ',I3,/,/,/,"
          "10X,'THIS SUBROUTINE CAN NOT HANDLE AN INTEGRAL WHERE BOTH THE UPPER AND LOWER LIMITS "
          "OF INTEGRATION ARE INFINITE',/,/,/,20X,'WHAT TO DO ...DEFINE A NEW PROBLEM SUCH THAT',"
          "/,/,20X,'F(X)*DX (-INF,+INF)  =  F(X)*DX (-INF,0)  +  F(X)*DX (0,+INF)   WHERE  INF = "
          "1.D+20 ',/,/,20X,'PROGRAM SHALL END AFTER FORMAT 90000 IN SUBROUTINE DGAUSS')");
      records::writeRecords(console, layout, {stop.A, stop.B, stop.N});
      break;
    }
  }
}

}  // namespace plumex::kernel
