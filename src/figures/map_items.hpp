// The map items of a plan view: a scale bar on every plan (plans are drawn at
// true scale), and for a job placed on a site a north arrow and the map
// positions of chosen points.
//
// The plan keeps the model's axes, x along the flow to the right and y to its
// left, upwards on the page; a node's map position is jobs::mapPoint. The
// rotation is orthogonal, so grid north, the map step (0, 1), is the plan
// step (x, y) = (cos azimuth, sin azimuth).
#pragma once

#include <string>
#include <vector>

#include "jobs/site_placement.hpp"

class plstream;

namespace plumex::post {

/// Where the job lies on a site map, and a point's position on it.
using MapPlacement = jobs::SitePlacement;
using MapCoordinates = jobs::MapPoint;
using jobs::mapPoint;

/// A direction in the plan's model axes.
struct PlanDirection {
  double x = 0, y = 0;
};

/// The unit vector towards grid north in the plan: (cos azimuth, sin azimuth),
/// exact at multiples of 90 degrees.
PlanDirection gridNorth(double azimuthDegrees);

/// "E 512300.0, N 5403150.0": a map position to a tenth of the length unit.
std::string mapPositionText(const MapCoordinates& point);

/// Where a plan from (x0, y0) to (x1, y1) lies on the site, one point per line
/// so that no position is broken: "Map coordinates, EPSG:32632 (m): source
/// centre E ..., N ...;", "lower left corner E ..., N ...;" and "upper right
/// corner E ..., N ...". The EPSG code and the unit are left out when unknown.
std::vector<std::string> mapNotes(const MapPlacement& site, double x0, double y0, double x1, double y1,
                                  const std::string& lengthUnit);

/// The length of a scale bar for a plan `width` long: of 1, 2 and 5 times a
/// power of ten, the one nearest a fifth of the width on a log scale (the
/// shorter on a tie); 0 unless the width is above 0 and finite.
double scaleBarLength(double width);

// ---- Drawing, in a window whose world units are millimetres of the page ----

/// A north arrow with "N" at its tip on a white disc of radius kNorthArrowRadius
/// centred on (x, y). The text height is the stream's current one, `textHeight`
/// millimetres.
inline constexpr double kNorthArrowRadius = 6;
void drawNorthArrow(plstream& pls, double x, double y, PlanDirection north, double textHeight);

/// A scale bar `length` millimetres long from (left, middle), labelled `label`
/// after its right end; returns where the label ends (about).
double drawScaleBar(plstream& pls, double left, double middle, double length, const std::string& label,
                    double textHeight);

}  // namespace plumex::post
