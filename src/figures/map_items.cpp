#include "figures/map_items.hpp"

#include <plstream.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>
#include <vector>

namespace plumex::post {
namespace {

// step x 10^k, the power built so that 0.05 is the double nearest 0.05.
double roundLength(double step, int k) { return k >= 0 ? step * std::pow(10.0, k) : step / std::pow(10.0, -k); }

// A closed polygon filled with colour `fill` of colour map 0 and outlined in black.
void outlinedPolygon(plstream& pls, std::vector<PLFLT> x, std::vector<PLFLT> y, PLINT fill) {
  pls.col0(fill);
  pls.fill(static_cast<PLINT>(x.size()), x.data(), y.data());
  x.push_back(x.front());
  y.push_back(y.front());
  pls.col0(1);
  pls.line(static_cast<PLINT>(x.size()), x.data(), y.data());
}

}  // namespace

PlanDirection gridNorth(double azimuthDegrees) {
  const jobs::AzimuthTrig t = jobs::azimuthTrig(azimuthDegrees);
  return {t.cos, t.sin};
}

std::string mapPositionText(const MapCoordinates& point) {
  char text[80];
  std::snprintf(text, sizeof text, "E %.1f, N %.1f", point.easting, point.northing);
  return text;
}

std::vector<std::string> mapNotes(const MapPlacement& site, double x0, double y0, double x1, double y1,
                                  const std::string& lengthUnit) {
  std::string first = "Map coordinates";
  if (site.epsg > 0) first += ", EPSG:" + std::to_string(site.epsg);
  if (!lengthUnit.empty()) first += " (" + lengthUnit + ")";
  return {first + ": source centre " + mapPositionText(mapPoint(site, 0, 0)) + ";",
          "lower left corner " + mapPositionText(mapPoint(site, x0, y0)) + ";",
          "upper right corner " + mapPositionText(mapPoint(site, x1, y1))};
}

double scaleBarLength(double width) {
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

void drawNorthArrow(plstream& pls, double x, double y, PlanDirection north, double textHeight) {
  // The disc as a polygon of 48 sides.
  std::vector<PLFLT> discX, discY;
  for (int s = 0; s < 48; ++s) {
    const double angle = s * (2 * std::numbers::pi / 48);
    discX.push_back(x + kNorthArrowRadius * std::cos(angle));
    discY.push_back(y + kNorthArrowRadius * std::sin(angle));
  }
  outlinedPolygon(pls, discX, discY, 0);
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
  outlinedPolygon(pls, {tipX, leftX, rightX}, {tipY, leftY, rightY}, 1);
  const auto [textX, textY] = at(1.8 + 0.5 * textHeight + 1.2, 0);
  pls.ptex(textX, textY, 1, 0, 0.5, "N");
}

double drawScaleBar(plstream& pls, double left, double middle, double length, const std::string& label,
                    double textHeight) {
  // Two halves, black then white, as on printed maps, and the label after it.
  constexpr double barHeight = 1.2;
  const double x0 = left, xm = x0 + 0.5 * length, x1 = x0 + length;
  const double y0 = middle - 0.5 * barHeight, y1 = middle + 0.5 * barHeight;
  outlinedPolygon(pls, {x0, xm, xm, x0}, {y0, y0, y1, y1}, 1);
  outlinedPolygon(pls, {xm, x1, x1, xm}, {y0, y0, y1, y1}, 0);
  pls.ptex(x1 + 0.8 * textHeight, middle, 1, 0, 0, label.c_str());
  // Text is about 0.6 of its height wide per character.
  return x1 + 0.8 * textHeight + 0.6 * textHeight * static_cast<double>(label.size());
}

}  // namespace plumex::post
