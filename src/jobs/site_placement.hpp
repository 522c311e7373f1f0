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

}  // namespace plumex::jobs
