// The symbols of a plan view, drawn alike by plot's plans and mc's
// exceedance maps: a scale bar on every plan (plans are drawn at true scale)
// and, for a job placed on a site, a north arrow.
//
// The plan keeps the model's axes, x along the flow to the right and y to its
// left, upwards on the page. The rotation is orthogonal, so grid north, the
// map step (0, 1), is the plan step (x, y) = (cos azimuth, sin azimuth).
// Header-only, as the Monte Carlo figures use it without the figures' library.
#pragma once

#include <plstream.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "jobs/site_placement.hpp"

namespace plumex::post {

/// A direction in the plan's model axes.
struct PlanDirection {
  double x = 0, y = 0;
};

/// The unit vector towards grid north in the plan: (cos azimuth, sin azimuth),
/// exact at multiples of 90 degrees.
inline PlanDirection gridNorth(double azimuthDegrees) {
  const jobs::AzimuthTrig t = jobs::azimuthTrig(azimuthDegrees);
  return {t.cos, t.sin};
}

namespace detail {

// step x 10^k, the power built so that 0.05 is the double nearest 0.05.
inline double roundLength(double step, int k) { return k >= 0 ? step * std::pow(10.0, k) : step / std::pow(10.0, -k); }

// A closed polygon filled with colour `fill` of colour map 0 and outlined in black.
inline void outlinedPolygon(plstream& pls, std::vector<PLFLT> x, std::vector<PLFLT> y, PLINT fill) {
  pls.col0(fill);
  pls.fill(static_cast<PLINT>(x.size()), x.data(), y.data());
  x.push_back(x.front());
  y.push_back(y.front());
  pls.col0(1);
  pls.line(static_cast<PLINT>(x.size()), x.data(), y.data());
}

}  // namespace detail

/// The length of a scale bar for a plan `width` long: of 1, 2 and 5 times a
/// power of ten, the one nearest a fifth of the width on a log scale (the
/// shorter on a tie); 0 unless the width is above 0 and finite.
inline double scaleBarLength(double width) {
  using detail::roundLength;
  if (!(width > 0) || !std::isfinite(width)) return 0;
  const double target = width / 5;
  const int k = static_cast<int>(std::floor(std::log10(target)));
  // Candidates around the target's decade, shortest first, so that a tie
  // keeps the shorter.
  const std::array<double, 5> candidates = {roundLength(5, k - 1), roundLength(1, k), roundLength(2, k),
                                            roundLength(5, k), roundLength(1, k + 1)};
  double best = candidates.front();
  for (double c : candidates) {
    if (std::fabs(std::log(c / target)) < std::fabs(std::log(best / target))) best = c;
  }
  return best;
}

// ---- Drawing, in a window whose world units are millimetres of the page ----

/// A north arrow with "N" at its tip on a white disc of radius kNorthArrowRadius
/// centred on (x, y). The text height is the stream's current one, `textHeight`
/// millimetres.
inline constexpr double kNorthArrowRadius = 6;
inline void drawNorthArrow(plstream& pls, double x, double y, PlanDirection north, double textHeight) {
  // The disc as a polygon of 48 sides.
  std::vector<PLFLT> discX, discY;
  for (int s = 0; s < 48; ++s) {
    const double angle = s * (2 * std::numbers::pi / 48);
    discX.push_back(x + kNorthArrowRadius * std::cos(angle));
    discY.push_back(y + kNorthArrowRadius * std::sin(angle));
  }
  detail::outlinedPolygon(pls, discX, discY, 0);
  // The arrow: a shaft from 3.8 mm behind the centre, a filled head to 1.8 mm
  // ahead of it, and "N" upright beyond the tip, inside the disc.
  const double ux = north.x, uy = north.y;  // along the arrow
  const double px = -uy, py = ux;           // across it
  auto at = [&](double along, double across) {
    return std::pair{x + along * ux + across * px, y + along * uy + across * py};
  };
  const auto [tailX, tailY] = at(-3.8, 0);
  const auto [baseX, baseY] = at(-0.8, 0);
  pls.width(1.4);
  pls.join(tailX, tailY, baseX, baseY);
  pls.width(1);
  const auto [tipX, tipY] = at(1.8, 0);
  const auto [leftX, leftY] = at(-1.2, 1.4);
  const auto [rightX, rightY] = at(-1.2, -1.4);
  detail::outlinedPolygon(pls, {tipX, leftX, rightX}, {tipY, leftY, rightY}, 1);
  const auto [textX, textY] = at(1.8 + 0.5 * textHeight + 1.2, 0);
  pls.ptex(textX, textY, 1, 0, 0.5, "N");
}

/// A scale bar `length` millimetres long from (left, middle), labelled `label`
/// after its right end; returns where the label ends (about).
inline double drawScaleBar(plstream& pls, double left, double middle, double length, const std::string& label,
                           double textHeight) {
  // Two halves, black then white, as on printed maps, and the label after it.
  constexpr double barHeight = 1.2;
  const double x0 = left, xm = x0 + 0.5 * length, x1 = x0 + length;
  const double y0 = middle - 0.5 * barHeight, y1 = middle + 0.5 * barHeight;
  detail::outlinedPolygon(pls, {x0, xm, xm, x0}, {y0, y0, y1, y1}, 1);
  detail::outlinedPolygon(pls, {xm, x1, x1, xm}, {y0, y0, y1, y1}, 0);
  pls.ptex(x1 + 0.8 * textHeight, middle, 1, 0, 0, label.c_str());
  // Text is about 0.6 of its height wide per character.
  return x1 + 0.8 * textHeight + 0.6 * textHeight * static_cast<double>(label.size());
}

}  // namespace plumex::post
