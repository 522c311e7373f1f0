// Placement of a job's model coordinates on a site map.
//
// The model's x axis points along the flow, y to the left of it and z up
// (right-handed), with the source centre at x = 0, y = 0. A site gives the map
// position of that centre, the flow direction as an azimuth (degrees clockwise
// from grid north) and the elevation of the aquifer base, so that
//
//   easting  = EASTING  + x sin(azimuth) - y cos(azimuth)
//   northing = NORTHING + x cos(azimuth) + y sin(azimuth)
//   elevation = BASE_ELEVATION + z
//
// The map's length unit is the job's.
#pragma once

#include <array>
#include <filesystem>

#include "jobs/job_spec.hpp"

namespace plumex::gis {

using jobs::SitePlacement;

struct MapPoint {
  double easting = 0, northing = 0;
};

/// sin and cos of an azimuth in degrees, exact at multiples of 90 degrees so
/// that a flow due east or north gives a geotransform without rotation terms.
struct AzimuthTrig {
  double sin = 0, cos = 1;
};
AzimuthTrig azimuthTrig(double azimuthDegrees);

MapPoint mapPoint(const SitePlacement& site, double x, double y);

/// A regular plan grid of nodes: x0 + i dx for i < nx, y0 + j dy for j < ny.
struct PlanGrid {
  double x0 = 0, dx = 1;
  double y0 = 0, dy = 1;
  int nx = 0, ny = 0;
};

/// GDAL's affine geotransform of a raster whose pixel (column i, row r) is the
/// cell centred on node (i, ny - 1 - r): rows run from the largest y down, as
/// in the layer file. Pixel centres fall exactly on the nodes' map positions.
/// With a rotated flow direction the transform has rotation terms.
std::array<double, 6> nodeGeoTransform(const SitePlacement& site, const PlanGrid& grid);

/// Reads a site file: a TOML file with a [site] table holding easting,
/// northing, azimuth, epsg (optional) and base_elevation (optional, 0).
/// Throws std::runtime_error naming the file, the line and the key.
SitePlacement readSiteFile(const std::filesystem::path& path);

}  // namespace plumex::gis
