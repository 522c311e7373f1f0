// Plume outlines: the polygons around the parts of a plan map above a
// standard, from GDAL's contour generator, in map coordinates.
#pragma once

#include <ogr_geometry.h>

#include <memory>
#include <span>
#include <vector>

#include "gis/geotransform.hpp"

namespace plumex::gis {

/// The outline of the area where `values` (ny * nx, node order) exceed
/// `standard`: one multipolygon in map coordinates, with rings through the
/// points interpolated between nodes on either side of the standard and closed
/// along the outermost nodes where the plume runs off the grid. Null when no
/// node exceeds the standard, or when the grid has a single row or column.
std::unique_ptr<OGRMultiPolygon> plumeOutline(const SitePlacement& site, const PlanGrid& grid,
                                              std::span<const double> values, double standard);

}  // namespace plumex::gis
