// The map folder of a job: GeoTIFF rasters per distribution time and layer and
// of the vertical maxima, and a GeoPackage with the source, the wells, the
// plume outlines and the centre line. Written whole or not at all: the files go
// into a temporary folder beside the target, which takes its place at the end
// (tooling::WholeFolder); only an earlier map folder is replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gis/geopackage.hpp"
#include "gis/geotransform.hpp"

namespace plumex::gis {

/// The distributions of a job on their regular grid.
struct GridDistributions {
  PlanGrid plan;                            // x and y of the nodes
  std::vector<double> z;                    // node heights above the aquifer base, upward
  std::vector<double> times;                // one per distribution
  std::vector<std::vector<double>> values;  // per time: nz * ny * nx, x fastest, then y, then z
};

/// A site job's species: its values on the grid, its wells' peaks and standards.
struct SpeciesMaps {
  std::string name;                         // as a file name part ("cis-DCE")
  std::vector<std::vector<double>> values;  // as GridDistributions::values
  std::vector<WellPoint> wells;
  std::vector<double> standards;  // plume outlines; none: the species has no standard
};

struct MapExport {
  std::string name;  // JOB in JOB.gpkg
  GridDistributions distributions;
  double WIDTH = 0, Z1 = 0, Z2 = 0;
  std::vector<WellPoint> wells;
  std::vector<double> standards;  // plume outlines
  bool northUp = false;           // resampled north-up rasters instead of the node rasters
  /// A site job (see MapLayers): with species, each has its rasters
  /// SPECIES_tNN_... and layers, and distributions.values, wells and
  /// standards above are not used.
  std::vector<SourcePatch> sources;
  std::vector<SpeciesMaps> species;
  std::vector<PlaneLine> planes;
};

/// Told after each file: how many are written and how many there are.
using ExportProgress = std::function<void(std::size_t written, std::size_t files)>;

/// The vertical maxima of one distribution: per (x, y) the largest value over z.
std::vector<double> verticalMaxima(const GridDistributions& d, std::size_t time);
/// The same of `values` (one time, as GridDistributions::values) on d's grid.
std::vector<double> verticalMaxima(const GridDistributions& d, const std::vector<double>& values);

/// What the folder's marker file names it (tooling::RESULTSMARKER).
inline constexpr const char* MAPSKIND = "plumex gis maps";

/// Writes the folder `folder` (replacing an earlier one of MAPSKIND) with
///   tNN_layerKK.tif  per distribution time NN and layer KK (01 the top layer, as in the layer file)
///   tNN_max.tif      the vertical maxima
///   NAME.gpkg        see writeGeoPackage
/// a site job's species each with its rasters SPECIES_tNN_layerKK.tif and
/// SPECIES_tNN_max.tif (one folder and one GeoPackage hold the whole site),
/// and the marker file, and returns the names of the files written (without
/// the marker), in that order. Throws WriteError naming a file GDAL cannot
/// write, tooling::Failure with status 2 when `folder` exists and is not an
/// earlier map folder (before anything is written) and with status 4 when the
/// folder cannot be made or put in place; the target is then left as it was.
std::vector<std::string> exportMaps(const std::filesystem::path& folder, const SitePlacement& site,
                                    const MapExport& job, const ExportProgress& progress = {});

}  // namespace plumex::gis
