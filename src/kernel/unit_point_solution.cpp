#include "kernel/unit_point_solution.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/unit_point_factors.hpp"

namespace plumex::kernel {
namespace {

using detail::VerticalSeriesSetup;

// The x-independent part of the integrand and the sum over the rule:
// SUM = sum_i W(i) (FY FX) FZ. With `folded` set, the x factor carries the
// further exponent `extra` (the overflow guard of the decaying source).
double quadratureSum(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, const GaussRule& rule,
                     double x, double y, double z, bool folded, double extra) noexcept {
  const VerticalSeriesSetup v = detail::makeVerticalSeriesSetup(p);
  const bool sharedRule = variant == KernelVariant::SharedRule;
  const double rate = detail::exponentRate(p, variant);
  const int count = std::clamp(p.NGAUSS, 0, MAXGAUSS);
  double SUM = 0.0;
  for (int i = 0; i < count; ++i) {
    const double tau = rule.X[i];
    const double s = ((tau * tau) * tau) * tau;
    const double E = detail::xExponent(x, s, rate, c);
    const double FX = folded ? detail::xFactorFolded(E, extra, tau) : detail::xFactor(E, tau);
    const double FY = detail::yFactor(y, s, c);
    const double FZ = detail::zFactor(z, s, p.NTERMS, c, v, sharedRule);
    const double F = (FY * FX) * FZ;
    SUM = SUM + rule.W[i] * F;
  }
  return SUM;
}

}  // namespace

DerivedCoefficients deriveCoefficients(const ProblemData& p) {
  DerivedCoefficients c;
  const double R1 = 1.0 / p.RETARD;
  const double longitudinal = p.V * p.ALPHAL + p.DSTAR;
  const double horizontal = p.V * p.ALPHATH + p.DSTAR;
  const double vertical = p.V * p.ALPHATV + p.DSTAR;
  c.VRET = p.V * R1;
  c.DISPX = longitudinal * R1;
  c.DISPY = horizontal * R1;
  c.DISPZ = R1 * vertical;
  c.HALFW = 0.5 * p.WIDTH;
  c.PARTIAL = 1.0e-6 < p.Z1 ? true : !(p.THICK - 1.0e-6 <= p.Z2);
  return c;
}

double unitPointSolution(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, GaussRule& rule,
                         double x, double y, double z, double t) {
  if (t <= 0.0) return 0.0;
  const bool decaying = variant == KernelVariant::DecayingSource;

  if (x <= detail::SOURCE_PLANE) return detail::sourcePlaneValue(p, c, variant, y, z, t);

  if (variant != KernelVariant::SharedRule) {
    const double B = std::sqrt(std::sqrt(t));
    gaussLegendreRule(0.0, B, p.NGAUSS, rule);
  }
  const double SUM = quadratureSum(p, c, variant, rule, x, y, z, false, 0.0);
  const double u = (4.0 * SUM) * detail::finalFactor(p, c, variant, x, t);
  if (!decaying || std::isfinite(u)) return u;
  // A source decaying faster than the solute can make exp(-E) overflow at long
  // times while exp(-SRCDECAY t) underflows, giving inf or NaN. Only then, the
  // final exponential is folded into each term's exponent, where the two
  // nearly cancel; a finite result above is never touched.
  const double SUMFOLDED = quadratureSum(p, c, variant, rule, x, y, z, true, p.SRCDECAY * t);
  return (4.0 * SUMFOLDED) * detail::frontFactor(p, c, x);
}

}  // namespace plumex::kernel
