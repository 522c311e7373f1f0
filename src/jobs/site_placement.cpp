/*
 * Turns a flow azimuth into sine and cosine, then rotates model (x, y) about the site's source
 * centre into easting and northing.
 */
#include "jobs/site_placement.hpp"

#include <cmath>
#include <numbers>

namespace plumex::jobs {

AzimuthTrig azimuthTrig(double azimuthDegrees) {
  // fmod keeps the sign of its argument, so -90 stays -90 here and the next line makes it 270,
  // which lets the exact cases below match.
  double a = std::fmod(azimuthDegrees, 360.0);
  if (a < 0) a += 360.0;
  if (a == 0) return {0, 1};
  if (a == 90) return {1, 0};
  if (a == 180) return {0, -1};
  if (a == 270) return {-1, 0};
  const double r = a * (std::numbers::pi / 180.0);
  return {std::sin(r), std::cos(r)};
}

MapPoint mapPoint(const SitePlacement& site, double x, double y) {
  const AzimuthTrig t = azimuthTrig(site.azimuth);
  return {site.easting + x * t.sin - y * t.cos, site.northing + x * t.cos + y * t.sin};
}

}  // namespace plumex::jobs
