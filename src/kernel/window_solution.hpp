// The unit response over a window rather than at a point: its mean over a
// vertical interval (a well's screen) at one y, or its integral across y over
// an interval as well (a control plane). Both follow from the point solution's
// integrand in closed form, because only the y and z factors depend on y and z:
//
//   mean over [zb, zt] of cos(n pi z / L) = (sin(n pi zt / L) - sin(n pi zb / L)) / (n pi (zt - zb) / L)
//   integral over [y1, y2] of erfc((y -+ h) / w) dy, w = 2 sqrt(DISPY s), from
//   d/dxi (xi erfc(xi) - exp(-xi^2) / sqrt(pi)) = erfc(xi)
//
// so the quadrature over tau is the kernel's, with the y and z factors replaced
// (docs/model.md). The point kernel (unit_point_solution.hpp) is not touched.
#pragma once

#include <vector>

#include "kernel/gauss_legendre.hpp"
#include "kernel/problem_data.hpp"
#include "kernel/unit_point_solution.hpp"

namespace plumex::kernel {

// A window in the patch's own coordinates (y from the patch's centre line, z up
// from the aquifer base). With acrossY, y runs over [yFrom, yTo] (either may be
// infinite) and the response is integrated across it; otherwise it is taken at
// y = yFrom. In z the response is the mean over [zBottom, zTop] (zBottom < zTop),
// or the value at z = zBottom when the two are equal.
struct Window {
  double yFrom = 0, yTo = 0;
  bool acrossY = false;
  double zBottom = 0, zTop = 0;
};

// The vertical series of one window, independent of time: per term n its rate
// (n pi / L)^2 DISPZ and its coefficient (1/n)(sin(n a2) - sin(n a1)) times the
// window's mean of cos(n pi z / L). Rebuilt into the same storage.
struct WindowSeries {
  std::vector<double> rate, coefficient;
  double span = 0, scale = 0;  // Z2 - Z1 and 2L/pi
  bool partial = false;
};

void prepareWindowSeries(const ProblemData& problem, const DerivedCoefficients& coefficients, const Window& window,
                         WindowSeries& series);

// The unit step response over `window` at x and elapsed time t: the mean over
// the window's z interval, at y or integrated across the y interval (then in
// length units times the response). 0 for t <= 0. On the source plane
// (x <= 1e-6) the source's level times the share of the window inside the
// patch. `rule` is working storage (rebuilt); `series` is the window's, made
// by prepareWindowSeries for the same problem. Throws GaussRuleStop for an
// unsupported NGAUSS. The DecayingSource variant includes exp(-SRCDECAY t).
double unitWindowSolution(const ProblemData& problem, const DerivedCoefficients& coefficients, KernelVariant variant,
                          const WindowSeries& series, GaussRule& rule, double x, const Window& window, double t);

}  // namespace plumex::kernel
