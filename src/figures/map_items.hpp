// Where a plan view lies on a site: the map positions of chosen points (a
// node's map position is jobs::mapPoint). Its symbols, the scale bar and the
// north arrow, are figures/map_symbols.hpp.
#pragma once

#include <string>
#include <vector>

#include "jobs/site_placement.hpp"

namespace plumex::post {

/// Where the job lies on a site map, and a point's position on it.
using MapPlacement = jobs::SitePlacement;
using MapCoordinates = jobs::MapPoint;
using jobs::mapPoint;

/// "E 512300.0, N 5403150.0": a map position to a tenth of the length unit.
std::string mapPositionText(const MapCoordinates& point);

/// Where a plan from (x0, y0) to (x1, y1) lies on the site, one point per line
/// so that no position is broken: "Map coordinates, EPSG:32632 (m): source
/// centre E ..., N ...;", "lower left corner E ..., N ...;" and "upper right
/// corner E ..., N ...". The EPSG code and the unit are left out when unknown.
std::vector<std::string> mapNotes(const MapPlacement& site, double x0, double y0, double x1, double y1,
                                  const std::string& lengthUnit);

}  // namespace plumex::post
