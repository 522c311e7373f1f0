// GeoTIFF files of plan grids: one band of float32 concentrations with NODATA,
// the site's EPSG and either the node geotransform (every node placed exactly,
// rotated with the flow direction) or a north-up raster resampled by GDAL's
// warper.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "gis/geotransform.hpp"

namespace plumex::gis {

struct GeoTiffOptions {
  bool northUp = false;     // resample onto a north-up raster (bilinear)
  std::string description;  // the band's description, e.g. "concentration at elevation 104.5 m"
};

/// Writes `values` (ny * nx, node order: x fastest, then y upward) over `grid`
/// to `path`. Throws WriteError naming the file.
void writeGeoTiff(const std::filesystem::path& path, const SitePlacement& site, const PlanGrid& grid,
                  std::span<const double> values, const GeoTiffOptions& options);

}  // namespace plumex::gis
