/*
 * Turns model points into labelled map positions: mapNotes sends the model origin and the plan's
 * lower-left and upper-right corners through mapPoint, and mapPositionText prints each one to a
 * tenth of the unit.
 */
#include "figures/map_items.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace plumex::post {

std::string mapPositionText(const MapCoordinates& point) {
  char text[80];
  std::snprintf(text, sizeof text, "E %.1f, N %.1f", point.easting, point.northing);
  return text;
}

std::vector<std::string> mapNotes(const MapPlacement& site, double x0, double y0, double x1, double y1,
                                  const std::string& lengthUnit) {
  std::string first = "Map coordinates";
  // An epsg of 0 or below counts as unknown and is left out.
  if (site.epsg > 0) first += ", EPSG:" + std::to_string(site.epsg);
  if (!lengthUnit.empty()) first += " (" + lengthUnit + ")";
  return {first + ": source centre " + mapPositionText(mapPoint(site, 0, 0)) + ";",
          "lower left corner " + mapPositionText(mapPoint(site, x0, y0)) + ";",
          "upper right corner " + mapPositionText(mapPoint(site, x1, y1))};
}

}  // namespace plumex::post
