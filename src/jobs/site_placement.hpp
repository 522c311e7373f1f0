// Placement of a job's model coordinates on a site map, for every tool that
// draws or writes maps (the GIS files, the figures' map items).
//
// The model's x axis points along the flow, y to the left of it and z up
// (right-handed), with the source centre at x = 0, y = 0. A site gives the map
// position of that centre and the flow direction as an azimuth (degrees
// clockwise from grid north), so that
//
//   easting  = EASTING  + x sin(azimuth) - y cos(azimuth)
//   northing = NORTHING + x cos(azimuth) + y sin(azimuth)
//
// The map's length unit is the job's.
#pragma once

#include <filesystem>

#include "jobs/job_definition.hpp"

namespace plumex::jobs {

struct MapPoint {
  double easting = 0, northing = 0;
};

/// sin and cos of an azimuth in degrees, exact at multiples of 90 degrees so
/// that a flow due east or north gives maps without rotation terms.
struct AzimuthTrig {
  double sin = 0, cos = 1;
};
AzimuthTrig azimuthTrig(double azimuthDegrees);

/// The map position of the model's point (x, y).
MapPoint mapPoint(const SitePlacement& site, double x, double y);

/// Reads a site file: a TOML file with a [site] table holding easting,
/// northing, azimuth, epsg (optional) and base_elevation (optional, 0), read
/// by the reader of a TOML job's [site], so that a mistake gets the same
/// message in either ("site.epsg = 0 must be an EPSG code (1 to 999999)"),
/// named after the file as given. A regular file only
/// (tooling::readRegularFile, "site file", whose tooling::Failure it throws).
/// Throws JobFileError (status 1) naming the file, the line and the key for a
/// file it refuses, "FILE: no [site] table" for a file without one.
SitePlacement readSiteFile(const std::filesystem::path& path);

}  // namespace plumex::jobs
