// The factors of the unit point solution's integrand, each depending on one
// coordinate and on s = tau^4 only, so that a caller may also tabulate them per
// coordinate. Every helper keeps the defined order of operations: the
// integrand must come out the same to the last bit whichever way it is built.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "kernel/erfc_series.hpp"
#include "kernel/problem_data.hpp"
#include "kernel/unit_point_solution.hpp"

namespace plumex::kernel::detail {

// x <= SOURCE_PLANE is the source plane; |y| <= CENTRE_LINE uses the centre-line
// form of the y factor; an exponent above EXPONENT_CUTOFF makes the x factor or
// a series term exactly 0 without evaluating anything transcendental.
constexpr double SOURCE_PLANE = 1.0e-6;
constexpr double CENTRE_LINE = 1.0e-6;
constexpr double EXPONENT_CUTOFF = 50.0;

// pi as 4*atan(1) rounded to double (the compiler folds the call).
inline double kernelPi() noexcept { return 4.0 * std::atan(1.0); }

// Exponent of the x factor: E = (x - VRET s)^2 / (4 DISPX s) + rate s, with
// rate = DECAY, or DECAY - SRCDECAY for a decaying source.
inline double xExponent(double x, double s, double rate, const DerivedCoefficients& c) noexcept {
  const double d = x - c.VRET * s;
  return (1.0 / ((4.0 * c.DISPX) * s)) * (d * d) + rate * s;
}

// x factor exp(-E) / tau^3, exactly 0 when E > 50.
inline double xFactor(double E, double tau) noexcept {
  if (E > EXPONENT_CUTOFF) return 0.0;
  return std::exp(-E) * (1.0 / ((tau * tau) * tau));
}
// The same with a further exponent folded in: exp(-(E + folded)) / tau^3,
// still cut off by E alone. Used only by the decaying source's overflow guard.
inline double xFactorFolded(double E, double folded, double tau) noexcept {
  if (E > EXPONENT_CUTOFF) return 0.0;
  return std::exp(-(E + folded)) * (1.0 / ((tau * tau) * tau));
}

// y factor: erfc((y - h)/(2 sqrt(DISPY s))) - erfc((y + h)/(2 sqrt(DISPY s))),
// written as 2 (1 - erfc(h r)) on the centre line.
inline double yFactor(double y, double s, const DerivedCoefficients& c) noexcept {
  const double r = 1.0 / (std::sqrt(s * c.DISPY) * 2.0);
  if (std::fabs(y) <= CENTRE_LINE) return (1.0 - erfcSeries(r * c.HALFW)) * 2.0;
  return erfcSeries(r * (y - c.HALFW)) - erfcSeries(r * (c.HALFW + y));
}

// Job constants of the vertical series.
struct VerticalSeriesSetup {
  double pi = 0, twoPi = 0, invTwoPi = 0;
  double invL = 0;        // 1/L
  double k = 0;           // pi/L
  double a1 = 0, a2 = 0;  // Z1 pi/L, Z2 pi/L
  double scale = 0;       // 2L/pi, the factor of the series in the z factor
  double span = 0;        // Z2 - Z1
};

inline VerticalSeriesSetup makeVerticalSeriesSetup(const ProblemData& p) noexcept {
  VerticalSeriesSetup v;
  v.pi = kernelPi();
  v.twoPi = 2.0 * v.pi;
  v.invTwoPi = 1.0 / v.twoPi;
  v.invL = 1.0 / p.THICK;
  v.k = v.invL * v.pi;
  v.a1 = p.Z1 * v.k;
  v.a2 = p.Z2 * v.k;
  v.scale = (2.0 * p.THICK) * (1.0 / v.pi);
  v.span = p.Z2 - p.Z1;
  return v;
}

// theta - m 2pi with m = trunc(theta/(2pi)); std::trunc leaves a value of
// magnitude 2^53 or more as it is, and gives 0 below 1.
inline double reduceAngle(double theta, const VerticalSeriesSetup& v) noexcept {
  const double m = std::trunc(theta * v.invTwoPi);
  return theta - m * v.twoPi;
}

// The pieces of the n-th series term, n converted to double (dn). Its exponent
// is En = seriesRate(dn) * s with seriesRate = ((pi n / L)^2) DISPZ; the sine
// difference and the cosine depend on n (and z) only, so a caller that
// tabulates the series may form them once for many values of s.
inline double seriesRate(double dn, double DISPZ, const VerticalSeriesSetup& v) noexcept {
  const double kn = (v.pi * dn) * v.invL;
  return (kn * kn) * DISPZ;
}
inline double seriesSineDifference(double dn, const VerticalSeriesSetup& v) noexcept {
  return std::sin(reduceAngle(v.a2 * dn, v)) - std::sin(reduceAngle(v.a1 * dn, v));
}
// az = z pi/L.
inline double seriesCosine(double az, double dn, const VerticalSeriesSetup& v) noexcept {
  return std::cos(reduceAngle(az * dn, v));
}
// One term with decay = exp(-En), for En <= 50. The shared-rule form (plumex1)
// multiplies the same factors in another order.
inline double seriesTerm(double dn, double cosine, double sineDifference, double decay, bool sharedRuleForm) noexcept {
  if (sharedRuleForm) return decay * ((cosine * sineDifference) * (1.0 / dn));
  return (1.0 / dn) * (cosine * (sineDifference * decay));
}

// Vertical series SZ = sum_{n=1}^{NTERMS} (1/n) (sin(n a2) - sin(n a1)) cos(n az)
// exp(-En), En = (n pi/L)^2 DISPZ s. Every n is visited (no early end); a term
// with En > 50 is 0 and costs no exponential. In the standard form it costs no
// sine or cosine either; in the shared-rule form (plumex1) the sine and cosine
// product is formed before the En test.
inline double verticalSeries(double z, double s, int NTERMS, double DISPZ, const VerticalSeriesSetup& v,
                             bool sharedRuleForm) noexcept {
  const double az = z * v.k;
  double SZ = 0.0;
  for (std::int64_t n = 1; n <= NTERMS; ++n) {  // 64 bits: NTERMS may be 2^31 - 1
    const double dn = static_cast<double>(n);
    const double En = seriesRate(dn, DISPZ, v) * s;
    double term = 0.0;
    if (sharedRuleForm) {
      const double cosine = seriesCosine(az, dn, v);
      const double sineDifference = seriesSineDifference(dn, v);
      if (En <= EXPONENT_CUTOFF) term = seriesTerm(dn, cosine, sineDifference, std::exp(-En), true);
    } else if (En <= EXPONENT_CUTOFF) {
      term = seriesTerm(dn, seriesCosine(az, dn, v), seriesSineDifference(dn, v), std::exp(-En), false);
    }
    SZ = SZ + term;
  }
  return SZ;
}

// z factor of a partial patch from its series value: Z2 - Z1 + (2L/pi) SZ.
inline double partialZFactor(double SZ, const VerticalSeriesSetup& v) noexcept { return v.span + v.scale * SZ; }

// z factor: Z2 - Z1, plus (2L/pi) SZ when the patch does not span the thickness.
inline double zFactor(double z, double s, int NTERMS, const DerivedCoefficients& c, const VerticalSeriesSetup& v,
                      bool sharedRuleForm) noexcept {
  if (!c.PARTIAL) return v.span;
  return partialZFactor(verticalSeries(z, s, NTERMS, c.DISPZ, v, sharedRuleForm), v);
}

// The decay rate in the x factor's exponent: DECAY, or DECAY - SRCDECAY for a
// decaying source.
inline double exponentRate(const ProblemData& p, KernelVariant variant) noexcept {
  return variant == KernelVariant::DecayingSource ? p.DECAY - p.SRCDECAY : p.DECAY;
}

// x / (4 L sqrt(pi DISPX)), the factor in front of the integral.
inline double frontFactor(const ProblemData& p, const DerivedCoefficients& c, double x) noexcept {
  return x * (1.0 / (std::sqrt(c.DISPX * kernelPi()) * (4.0 * p.THICK)));
}

// What multiplies 4 SUM: the front factor, and for a decaying source also
// exp(-SRCDECAY t).
inline double finalFactor(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, double x,
                          double t) noexcept {
  if (variant != KernelVariant::DecayingSource) return frontFactor(p, c, x);
  return frontFactor(p, c, x) * std::exp(-p.SRCDECAY * t);
}

// The value on the source plane (x <= 1e-6, t > 0): the source's level inside
// the patch, all four bounds included, and 0 outside it.
inline double sourcePlaneValue(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, double y,
                               double z, double t) noexcept {
  const bool inside = p.Z1 <= z && z <= p.Z2 && std::fabs(y) <= c.HALFW;
  if (!inside) return 0.0;
  return variant == KernelVariant::DecayingSource ? std::exp(-p.SRCDECAY * t) : 1.0;
}

// The rule's sum, SUM = sum_i W(i) ((FY FX) FZ), in rule order: FX of the
// rule point (folded with the further exponent `extra` when `folded`), and
// yz(s) giving FY and FZ (a point's factors, or their means over a window).
// With `skipZeroX` a point whose FX is 0 (E beyond the cut-off) adds nothing
// and its y and z parts are not formed: the same sum wherever they are finite.
template <bool skipZeroX, class YZ>
double ruleSum(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, const GaussRule& rule,
               double x, bool folded, double extra, YZ&& yz) noexcept {
  const double rate = exponentRate(p, variant);
  const int count = std::clamp(p.NGAUSS, 0, MAXGAUSS);
  double SUM = 0.0;
  for (int i = 0; i < count; ++i) {
    const double tau = rule.X[i];
    const double s = ((tau * tau) * tau) * tau;
    const double E = xExponent(x, s, rate, c);
    const double FX = folded ? xFactorFolded(E, extra, tau) : xFactor(E, tau);
    if (skipZeroX && FX == 0.0) continue;
    const auto [FY, FZ] = yz(s);
    const double F = (FY * FX) * FZ;
    SUM = SUM + rule.W[i] * F;
  }
  return SUM;
}

// u = (4 SUM) * finalFactor, from sum(folded, extra) (ruleSum's last
// arguments). A source decaying faster than the solute can make exp(-E)
// overflow at long times while exp(-SRCDECAY t) underflows, giving inf or NaN;
// only then the final exponential is folded into each term's exponent, where
// the two nearly cancel. A finite result is never touched.
template <class Sum>
double guardedSolution(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, double x, double t,
                       Sum&& sum) {
  const double u = (4.0 * sum(false, 0.0)) * finalFactor(p, c, variant, x, t);
  if (variant != KernelVariant::DecayingSource || std::isfinite(u)) return u;
  return (4.0 * sum(true, p.SRCDECAY * t)) * frontFactor(p, c, x);
}

}  // namespace plumex::kernel::detail
