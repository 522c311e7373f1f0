// The GeoPackage of a job's maps: the source patch, the wells with their
// peaks, the plume outlines at every standard and time, and the centre line,
// in the site's coordinate system.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "gis/geotransform.hpp"

namespace plumex::gis {

/// A well in model coordinates with the peak of its breakthrough curve (NaN
/// when the job computed none).
struct WellPoint {
  std::string name;
  double x = 0, y = 0, z = 0;
  double peak = 0, peakTime = 0;
};

/// The vertical maxima of one distribution time over a plan grid (ny * nx
/// values in node order).
struct MaximaMap {
  double time = 0;
  std::vector<double> values;
};

struct MapLayers {
  double WIDTH = 0, Z1 = 0, Z2 = 0;  // the patch on x = 0, centred on y = 0
  std::vector<WellPoint> wells;
  PlanGrid grid;  // of the maxima maps
  std::vector<MaximaMap> maxima;
  std::vector<double> standards;
};

/// Writes `path` with the layers
///   source      the patch, a vertical polygon with elevations (polygon Z)
///   wells       points Z with name, x, y, z (model), peak, peak_time
///   plumes      multipolygons with time and standard, where the maxima exceed it
///   centreline  y = 0 from the source (or the grid's first column) to its last column
/// Throws WriteError naming the file.
void writeGeoPackage(const std::filesystem::path& path, const SitePlacement& site, const MapLayers& layers);

}  // namespace plumex::gis
