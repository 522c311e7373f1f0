/*
 * Turns plain arrays into plume and well numbers. plumeMetrics reduces the grid once to its
 * vertical maxima and column maxima. From these it counts cells above the standard, finds the
 * furthest column above it and measures each column's extent in y. wellMetrics scans one curve for
 * its peak and its crossing times. furthestCrossing scans a line profile, steps on past the scan
 * while the profile is still above, then bisects. All three use crossing for linear interpolation
 * and NaN for a missing value.
 */
#include "metrics/plume_metrics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace plumex::metrics {
namespace {

// NaN stands for a metric with no value; tests are written as c > s or !(c > s), so a NaN
// concentration always counts as not above.
constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// Where the line through (a, ca) and (b, cb) takes the value s.
double crossing(double a, double ca, double b, double cb, double s) {
  // A non-finite far value or a flat segment gives a itself instead of dividing by zero; e.g. a =
  // 10, ca = 5, b = 20, cb = 1, s = 3 gives 10 + 2 / 4 * 10 = 15.
  if (!std::isfinite(cb) || ca == cb) return a;
  return a + (ca - s) / (ca - cb) * (b - a);
}

// The largest value of column i over y and z, and per row j its largest over z.
struct Maxima {
  std::vector<double> column;  // [i]
  std::vector<double> plan;    // [j * nx + i], the vertical maxima
};

// Needs values of length nx * ny * nz with nz >= 1, which plumeMetrics checks first; plan starts
// as the k = 0 layer, so the loop over k begins at 1.
Maxima maxima(const GridValues& g) {
  const std::size_t nx = g.x.size(), ny = g.y.size(), nz = g.z.size();
  Maxima m{std::vector<double>(nx, -std::numeric_limits<double>::infinity()),
           std::vector<double>(g.values.begin(), g.values.begin() + static_cast<std::ptrdiff_t>(nx * ny))};
  for (std::size_t k = 1; k < nz; ++k) {
    for (std::size_t n = 0; n < nx * ny; ++n) m.plan[n] = std::max(m.plan[n], g.values[k * nx * ny + n]);
  }
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) m.column[i] = std::max(m.column[i], m.plan[j * nx + i]);
  }
  return m;
}

// The extent in y above s of column i of the vertical maxima; `edges` gains
// the rows it stops at. 0 when no row is above.
double columnWidth(const GridValues& g, const Maxima& m, std::size_t i, double s, unsigned& edges) {
  const std::size_t nx = g.x.size(), ny = g.y.size();
  auto p = [&](std::size_t j) { return m.plan[j * nx + i]; };
  std::size_t lo = 0;
  while (lo < ny && !(p(lo) > s)) ++lo;
  if (lo == ny) return 0;
  // The backward scan stops at lo at the latest, since p(lo) > s; rows below s between lo and hi
  // still count inside the width.
  std::size_t hi = ny - 1;
  while (!(p(hi) > s)) --hi;
  double yLo = g.y[0], yHi = g.y[ny - 1];
  if (lo == 0) {
    edges |= EDGE_YMIN;
  } else {
    yLo = crossing(g.y[lo], p(lo), g.y[lo - 1], p(lo - 1), s);
  }
  if (hi == ny - 1) {
    edges |= EDGE_YMAX;
  } else {
    yHi = crossing(g.y[hi], p(hi), g.y[hi + 1], p(hi + 1), s);
  }
  return yHi - yLo;
}

}  // namespace

std::string edgeNames(unsigned edges) {
  std::string names;
  for (const auto& [bit, name] : {std::pair{EDGE_XMAX, "XMAX"}, {EDGE_YMIN, "YMIN"}, {EDGE_YMAX, "YMAX"}}) {
    if ((edges & bit) == 0) continue;
    if (!names.empty()) names += ' ';
    names += name;
  }
  return names;
}

PlumeMetrics plumeMetrics(const GridValues& g, double standard) {
  PlumeMetrics r{0, NONE, NONE, 0, 0};
  const std::size_t nx = g.x.size();
  if (nx == 0 || g.y.empty() || g.z.empty()) return r;
  if (g.values.size() != nx * g.y.size() * g.z.size()) throw std::invalid_argument("plumeMetrics: nx * ny * nz values");
  const Maxima m = maxima(g);
  r.nodes =
      static_cast<std::size_t>(std::count_if(g.values.begin(), g.values.end(), [&](double c) { return c > standard; }));
  if (r.nodes == 0) return r;
  r.width = 0;
  const std::size_t cells =
      static_cast<std::size_t>(std::count_if(m.plan.begin(), m.plan.end(), [&](double c) { return c > standard; }));
  // Each plan cell above the standard counts as a full DX by DY, with no interpolation at the
  // plume's rim.
  r.area = static_cast<double>(cells) * g.DX * g.DY;

  std::size_t last = nx - 1;
  while (!(m.column[last] > standard)) --last;
  if (last == nx - 1) {
    r.length = g.x[last];
    r.edges |= EDGE_XMAX;
  } else {
    // Interpolated towards the next column, which is not above: x 100 and 110 with maxima 8 and 2
    // and standard 5 give 100 + 3 / 6 * 10 = 105.
    r.length = crossing(g.x[last], m.column[last], g.x[last + 1], m.column[last + 1], standard);
  }
  for (std::size_t i = 0; i < nx; ++i) r.width = std::max(r.width, columnWidth(g, m, i, standard, r.edges));
  return r;
}

WellMetrics wellMetrics(std::span<const double> times, std::span<const double> c, double standard) {
  WellMetrics w{NONE, NONE, NONE, NONE};
  const std::size_t n = std::min(times.size(), c.size());
  for (std::size_t t = 0; t < n; ++t) {
    // >= lets a later tie take over, so peakTime is the last time holding the peak; non-finite
    // samples are skipped.
    if (std::isfinite(c[t]) && (std::isnan(w.peak) || c[t] >= w.peak)) w.peak = c[t], w.peakTime = times[t];
  }
  if (!(w.peak > 0)) w.peakTime = NONE;
  std::size_t first = 0;
  while (first < n && !(c[first] > standard)) ++first;
  if (first == n) return w;
  std::size_t last = n - 1;
  while (!(c[last] > standard)) --last;
  w.firstAbove = first == 0 ? times[0] : crossing(times[first], c[first], times[first - 1], c[first - 1], standard);
  w.lastAbove = last == n - 1 ? times[last] : crossing(times[last], c[last], times[last + 1], c[last + 1], standard);
  return w;
}

std::optional<double> furthestCrossing(const LineProfile& profile, std::span<const double> scan, double standard,
                                       double tolerance) {
  if (scan.empty()) return std::nullopt;
  std::vector<double> c(scan.size());
  profile(scan, c);
  std::size_t last = scan.size();
  while (last > 0 && !(c[last - 1] > standard)) --last;
  if (last == 0) return std::nullopt;
  double lo = scan[last - 1], hi = 0;
  double one[1] = {0}, value[1] = {0};
  auto above = [&](double x) {
    one[0] = x;
    profile(one, value);
    return value[0] > standard;
  };
  if (last < scan.size()) {
    hi = scan[last];
  } else {
    // Still above at the end of the scan: step on, doubling the step.
    double step = std::max(scan.back() - scan.front(), std::abs(scan.back()));
    if (!(step > 0)) step = 1;
    int doublings = 0;
    for (hi = lo + step; above(hi); hi = lo + step) {
      if (++doublings == 60) return std::nullopt;
      lo = hi;
      step *= 2;
    }
  }
  // The bracket is relative to |lo|, so at lo = 0 it narrows until no double lies strictly between
  // lo and hi, which the next test catches.
  while (hi - lo > tolerance * std::abs(lo)) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    (above(mid) ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace plumex::metrics
