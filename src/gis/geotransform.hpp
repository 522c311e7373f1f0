// The geotransform of a plan grid placed on a site map (the placement itself,
// and the reading of site files, are jobs/site_placement.hpp), as GDAL's
// rasters need it. Elevations are BASE_ELEVATION + z.
#pragma once

#include <array>
#include <filesystem>

#include "jobs/job_definition.hpp"
#include "jobs/site_placement.hpp"

namespace plumex::gis {

using jobs::AzimuthTrig;
using jobs::azimuthTrig;
using jobs::MapPoint;
using jobs::mapPoint;
using jobs::readSiteFile;
using jobs::SitePlacement;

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

}  // namespace plumex::gis
