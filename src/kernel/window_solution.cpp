#include "kernel/window_solution.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernel/unit_point_factors.hpp"

namespace plumex::kernel {
namespace {

// Beyond this |xi| the tail G(|xi|) below is under 1e-300 and taken as 0.
constexpr double TAIL_CUTOFF = 26.0;

// The window's mean of cos(n pi z / L) over [zb, zt], or the cosine at zb.
double meanCosine(double dn, double k, const Window& w) {
  if (!(w.zTop > w.zBottom)) return std::cos(dn * k * w.zBottom);
  const double a = dn * k;
  return (std::sin(a * w.zTop) - std::sin(a * w.zBottom)) / (a * (w.zTop - w.zBottom));
}

// G(|xi|) = |xi| erfc(|xi|) - exp(-xi^2)/sqrt(pi), which tends to 0 from below.
// G(xi) = 2 xi + G(-xi) carries the negative side, so only the small tail is
// computed and the large linear part is kept apart, exactly.
double tail(double xi) {
  const double a = std::fabs(xi);
  if (a > TAIL_CUTOFF) return 0.0;
  return a * std::erfc(a) - std::exp(-a * a) / std::sqrt(detail::kernelPi());
}

// clamp(b, -h, h) - h: the linear part of the antiderivative's difference.
double linearPart(double b, double h) { return std::clamp(b, -h, h) - h; }

// The integral over [y1, y2] of erfc((y - h)/w) - erfc((y + h)/w), w >= 0:
// 2 (P(y2) - P(y1)) + w (Q(y2) - Q(y1)) with P the linear part and
// Q(b) = G(|b - h| / w) - G(|b + h| / w).
double yIntegral(double y1, double y2, double h, double w) {
  double sum = 2.0 * (linearPart(y2, h) - linearPart(y1, h));
  if (w > 0.0) {
    const auto q = [&](double b) {
      if (std::isinf(b)) return 0.0;
      return tail((b - h) / w) - tail((b + h) / w);
    };
    sum += w * (q(y2) - q(y1));
  }
  return sum;
}

double yPart(const Window& window, double s, const DerivedCoefficients& c) {
  if (!window.acrossY) return detail::yFactor(window.yFrom, s, c);  // the point kernel's own
  return yIntegral(window.yFrom, window.yTo, c.HALFW, 2.0 * std::sqrt(s * c.DISPY));
}

double zPart(const WindowSeries& series, double s) {
  if (!series.partial) return series.span;
  double SZ = 0.0;
  for (std::size_t n = 0; n < series.rate.size(); ++n) {
    const double En = series.rate[n] * s;
    if (En > detail::EXPONENT_CUTOFF) break;  // the rates grow with n
    SZ += series.coefficient[n] * std::exp(-En);
  }
  return series.span + series.scale * SZ;
}

double overlap(double a1, double a2, double b1, double b2) {
  return std::max(0.0, std::min(a2, b2) - std::max(a1, b1));
}

// On the source plane: the source's level times the share of the window in the patch.
double sourcePlaneShare(const ProblemData& p, const DerivedCoefficients& c, const Window& w) {
  double share = 0;
  if (w.zTop > w.zBottom) {
    share = overlap(w.zBottom, w.zTop, p.Z1, p.Z2) / (w.zTop - w.zBottom);
  } else {
    share = p.Z1 <= w.zBottom && w.zBottom <= p.Z2 ? 1.0 : 0.0;
  }
  if (w.acrossY) return share * overlap(w.yFrom, w.yTo, -c.HALFW, c.HALFW);
  return std::fabs(w.yFrom) <= c.HALFW ? share : 0.0;
}

double quadrature(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant, const WindowSeries& series,
                  const GaussRule& rule, double x, const Window& window, bool folded, double extra) {
  return detail::ruleSum<true>(p, c, variant, rule, x, folded, extra, [&](double s) {
    return std::pair{yPart(window, s, c), zPart(series, s)};
  });
}

}  // namespace

void prepareWindowSeries(const ProblemData& p, const DerivedCoefficients& c, const Window& window,
                         WindowSeries& series) {
  const detail::VerticalSeriesSetup v = detail::makeVerticalSeriesSetup(p);
  series.span = v.span;
  series.scale = v.scale;
  series.partial = c.PARTIAL;
  const std::size_t terms = c.PARTIAL ? static_cast<std::size_t>(std::max(p.NTERMS, 0)) : 0;
  series.rate.resize(terms);
  series.coefficient.resize(terms);
  for (std::size_t n = 0; n < terms; ++n) {
    const double dn = static_cast<double>(n + 1);
    series.rate[n] = detail::seriesRate(dn, c.DISPZ, v);
    series.coefficient[n] = (1.0 / dn) * detail::seriesSineDifference(dn, v) * meanCosine(dn, v.k, window);
  }
}

double unitWindowSolution(const ProblemData& p, const DerivedCoefficients& c, KernelVariant variant,
                          const WindowSeries& series, GaussRule& rule, double x, const Window& window, double t) {
  if (t <= 0.0) return 0.0;
  const bool decaying = variant == KernelVariant::DecayingSource;
  if (x <= detail::SOURCE_PLANE) {
    return sourcePlaneShare(p, c, window) * (decaying ? std::exp(-p.SRCDECAY * t) : 1.0);
  }
  gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), p.NGAUSS, rule);
  return detail::guardedSolution(p, c, variant, x, t, [&](bool folded, double extra) {
    return quadrature(p, c, variant, series, rule, x, window, folded, extra);
  });
}

}  // namespace plumex::kernel
