// The GeoPackage of a job's maps: the source patch, the wells with their
// peaks, the plume outlines at every standard and time, and the centre line,
// in the site's coordinate system.
#pragma once

#include <cmath>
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
  /// A screened well's screen, heights above the aquifer base (z is NaN
  /// then); NaN for a point well.
  double screenBottom = NAN, screenTop = NAN;
};

/// A site job's source patch (plumex/site.hpp): in the plane x = `x`, centred
/// across the flow on `y`, from `bottom` to `top` above the aquifer base.
struct SourcePatch {
  std::string name;
  double x = 0, y = 0, width = 0, bottom = 0, top = 0;
};

/// A control plane's window (plumex/results.hpp); infinite y bounds are
/// drawn to the grid's edge (without a grid, to the sources' and wells').
struct PlaneLine {
  std::string name;
  double x = 0, yFrom = 0, yTo = 0, zFrom = 0, zTo = 0;
};

/// The vertical maxima of one distribution time over a plan grid (ny * nx
/// values in node order).
struct MaximaMap {
  double time = 0;
  std::vector<double> values;
};

/// A site job's species with its own layers: wells_NAME and plumes_NAME.
struct SpeciesLayers {
  std::string name;  // as a file name part (layer names take it)
  std::vector<WellPoint> wells;
  std::vector<MaximaMap> maxima;
  std::vector<double> standards;  // none: no outlines ("no standard")
};

struct MapLayers {
  double WIDTH = 0, Z1 = 0, Z2 = 0;  // the patch on x = 0, centred on y = 0
  std::vector<WellPoint> wells;
  PlanGrid grid;  // of the maxima maps
  std::vector<MaximaMap> maxima;
  std::vector<double> standards;
  /// A site job: its sources, species and control planes. With sources, the
  /// layer sources replaces source; with species, their layers replace wells
  /// and plumes (and `wells`, `maxima` and `standards` above are not used).
  std::vector<SourcePatch> sources;
  std::vector<SpeciesLayers> species;
  std::vector<PlaneLine> planes;
};

/// Writes `path` with the layers
///   source      the patch, a vertical polygon with elevations (polygon Z)
///   wells       points Z with name, x, y, z (model), peak, peak_time
///   plumes      multipolygons with time and standard, where the maxima exceed it
///   centreline  y = 0 from the source (or the grid's first column) to its last column
/// and for a site job
///   sources          each patch as `source`, with its name, x and y (model)
///   wells_SPECIES    as wells, with screen_bottom and screen_top (model heights; z
///                    and they NULL where they do not apply), the peaks of SPECIES
///   plumes_SPECIES   as plumes, at the species' standards
///   control_planes   lines with name, x, y_from, y_to (NULL: the whole width), z_from, z_to
/// Throws WriteError naming the file.
void writeGeoPackage(const std::filesystem::path& path, const SitePlacement& site, const MapLayers& layers);

}  // namespace plumex::gis
