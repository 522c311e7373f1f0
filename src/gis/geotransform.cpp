#include "gis/geotransform.hpp"

namespace plumex::gis {

std::array<double, 6> nodeGeoTransform(const SitePlacement& site, const PlanGrid& grid) {
  const AzimuthTrig t = azimuthTrig(site.azimuth);
  // The raster's outer corner (pixel 0, 0) is half a cell before the first
  // column and half a cell above the top row, whose y is the largest.
  const double yTop = grid.y0 + (grid.ny - 1) * grid.dy;
  const MapPoint corner = mapPoint(site, grid.x0 - 0.5 * grid.dx, yTop + 0.5 * grid.dy);
  // One column is +dx along x; one row is -dy along y.
  return {corner.easting, grid.dx * t.sin, grid.dy * t.cos, corner.northing, grid.dx * t.cos, -grid.dy * t.sin};
}

}  // namespace plumex::gis
