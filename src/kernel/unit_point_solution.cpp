/*
 * Evaluates the unit point solution at one point, and derives once per problem the coefficients it
 * reads. deriveCoefficients divides velocity and the three dispersion sums by RETARD.
 * unitPointSolution answers t <= 0 and the source plane directly. Otherwise, outside SharedRule,
 * it rebuilds the Gauss rule on [0, t^(1/4)] and hands guardedSolution a sum from quadratureSum,
 * which pairs the y and z factors with the x factor at each rule point.
 */
#include "kernel/unit_point_solution.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/unit_point_factors.hpp"

namespace plumex::kernel {
namespace {

using detail::VerticalSeriesSetup;

// SUM = sum_i W(i) (FY FX) FZ at the point (x, y, z). With `folded` set, the
// x factor carries the further exponent `extra` (the overflow guard of the
// decaying source).
double quadratureSum(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, const GaussRule& rule,
                     double x, double y, double z, bool folded, double extra) noexcept {
  const VerticalSeriesSetup v = detail::makeVerticalSeriesSetup(p);
  // SharedRule makes zFactor multiply each series term in that variant's own order, so its values
  // match that variant to the bit.
  const bool sharedRule = variant == KernelVariant::SharedRule;
  return detail::ruleSum<false>(p, c, variant, rule, x, folded, extra, [&](double s) {
    return std::pair{detail::yFactor(y, s, c), detail::zFactor(z, s, p.NTERMS, c, v, sharedRule)};
  });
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
  // The patch is partial when it starts more than 1e-6 above the base or ends more than 1e-6 below
  // THICK; e.g. THICK 10, Z1 0, Z2 9.5 gives 9.999999 <= 9.5 false, so PARTIAL is true.
  c.PARTIAL = 1.0e-6 < p.Z1 ? true : !(p.THICK - 1.0e-6 <= p.Z2);
  return c;
}

double unitPointSolution(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, GaussRule& rule,
                         double x, double y, double z, double t) {
  if (t <= 0.0) return 0.0;
  if (x <= detail::SOURCE_PLANE) return detail::sourcePlaneValue(p, c, variant, y, z, t);

  if (variant != KernelVariant::SharedRule) {
    // The rule runs over tau with s = tau^4, so its upper end is t^(1/4); e.g. t = 16 gives B = 2.
    const double B = std::sqrt(std::sqrt(t));
    gaussLegendreRule(0.0, B, p.NGAUSS, rule);
  }
  return detail::guardedSolution(p, c, variant, x, t, [&](bool folded, double extra) {
    return quadratureSum(p, c, variant, rule, x, y, z, folded, extra);
  });
}

}  // namespace plumex::kernel
