#include "kernel/erfc_series.hpp"

#include <cmath>

namespace plumex::kernel {
namespace {

// |x| up to and including SWITCH_POINT uses the power series, above it the
// asymptotic series; beyond SATURATION the result is exactly 0 (or 2).
constexpr double SWITCH_POINT = 3.4;
constexpr double SATURATION = 14.0;
// The power series ends after its first term that is not larger than this.
constexpr double STOP_TERM = 1.0e-20;

// Whether adding or subtracting `term`, and every smaller term after it, leaves
// the partial sum `S` as it is. Round-to-nearest gives S for S +- x whenever |x|
// is below half the gap from S to its neighbours. For |S| in [2^e, 2^(e+1)) the
// smaller gap (the one below, at a power of two) is at least 2^(e-53), more than
// |S| 2^-54; a term below |S| 2^-55 is below half of it and rounds away in either
// direction, and so does each later term once the terms are decreasing. Stopping
// there gives the same double as running on to the series' fixed end, without
// the terms that could change nothing. (S is of order 1 here, never subnormal.)
bool changesNothing(double S, double term) noexcept { return term < std::fabs(S) * 0x1p-55; }

// Power series, 0 <= a <= 3.4:
//   erfc(a) = 1 - (2/sqrt(pi)) * a * sum_{n>=0} (-1)^n a^(2n) / (n! (2n+1)).
// The loop adds terms until one is not larger than 1e-20 (that one included),
// at most 60 terms at a = 3.4, or, once the terms decrease, until they can no
// longer change the sum (the same result). Cancellation costs digits near 3.4, where the
// result is 1.521993e-6 against the exact 1.52199336e-6.
double powerSeries(double a, double c) noexcept {
  const double aa = a * a;
  double S = 1.0;
  double p = aa;
  double f = 1.0;
  double term = 0.0;
  double last = HUGE_VAL;
  int n = 1;
  do {
    f = f * n;
    term = (1.0 / ((2 * n + 1) * f)) * p;
    if (term < last && changesNothing(S, term)) break;
    last = term;
    p = p * aa;
    S = (n % 2 == 1) ? S - term : S + term;
    ++n;
  } while (term > STOP_TERM);
  return 1.0 - (c * (2.0 * a)) * S;
}

// Asymptotic series, 3.4 < a <= 14:
//   erfc(a) ~ e^(-a^2)/(a sqrt(pi)) * (1 + sum_{k>=1} (-1)^k (1*3*...*(2k-1)) / (2a^2)^k),
// cut just after its smallest term: the loop stops when the next term would be
// larger than the last one added. That is 12 terms at 3.5 and 196 at 14, about
// a^2 in general, so the loop is bounded by the region; it stops sooner, with
// the same result, once the next term can no longer change the sum (after a
// handful of terms at 14). Just above 3.4 the
// truncation leaves the result about 3.5e-6 relative above the exact function
// (7.43101e-7 against 7.43098e-7 at 3.5); from 6 on they agree to ~15 digits.
double asymptoticSeries(double a, double c) noexcept {
  const double q = 1.0 / (2.0 * (a * a));
  double t = q;
  double S = 1.0;
  int k = 1;
  double m = 1.0;
  for (;;) {
    S = (k % 2 == 1) ? S - t : S + t;
    m = m + 2.0;
    const double next = m * (t * q);
    ++k;
    if (next > t || changesNothing(S, next)) break;
    t = next;
  }
  const double gauss = std::exp(-(a * a));  // rounded to double before use
  return (1.0 / a) * (c * gauss) * S;
}

}  // namespace

double erfcSeries(double x) noexcept {
  const double pi = 4.0 * std::atan(1.0);
  const double c = 1.0 / std::sqrt(pi);
  const double a = std::fabs(x);
  if (std::isnan(a)) return x;
  // Saturation: e^(-a^2) is below 1e-85 here and the result is held at 0 or 2.
  if (a > SATURATION) return x < 0.0 ? 2.0 : 0.0;
  const double r = a <= SWITCH_POINT ? powerSeries(a, c) : asymptoticSeries(a, c);
  // A negative zero counts as non-negative; the reflection subtracts last.
  return x < 0.0 ? 2.0 - r : r;
}

}  // namespace plumex::kernel
