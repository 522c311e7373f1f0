// What every GDAL writer here shares: registration, quiet error handling that
// turns a failure into one exception naming the file, the map's spatial
// reference and in-memory rasters of plan grids.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "gis/geotransform.hpp"
#include "tooling/failure.hpp"

class GDALDataset;
class OGRSpatialReference;

namespace plumex::gis {

/// A map file that cannot be written: a failed write (status 4) of its own
/// type, which exportMaps catches to name the file in its final folder
/// rather than the temporary one.
class WriteError : public tooling::Failure {
 public:
  explicit WriteError(const std::string& message) : Failure(tooling::IOSTATUS, message) {}
};

/// The value that marks cells without data in every raster written here.
inline constexpr double NODATA = -9999.0;

/// Registers GDAL's drivers once and, while alive, keeps GDAL's own error
/// messages off the console: failures are reported by the WriteError thrown.
class GdalSession {
 public:
  GdalSession();
  ~GdalSession();
  GdalSession(const GdalSession&) = delete;
  GdalSession& operator=(const GdalSession&) = delete;
};

/// Throws WriteError "FILE: what (GDAL's last message)".
[[noreturn]] void gdalFailure(const std::filesystem::path& file, const std::string& what);

struct DatasetClose {
  void operator()(GDALDataset* d) const;
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetClose>;

/// Closes a dataset that was written, so that its last bytes reach the file,
/// and throws WriteError when GDAL reports a failure on the way.
void closeWritten(const std::filesystem::path& file, DatasetPtr dataset);

struct SpatialReferenceRelease {
  void operator()(OGRSpatialReference* s) const;
};
using SpatialReferencePtr = std::unique_ptr<OGRSpatialReference, SpatialReferenceRelease>;

/// The site's coordinate system from its EPSG code, easting first; null when
/// the site gives none. Throws WriteError for a code GDAL does not know.
SpatialReferencePtr siteReference(const SitePlacement& site);

/// A single-band float32 raster in memory over `grid` with the node geotransform,
/// the site's reference and NODATA. `values` hold ny * nx values in node order
/// (x fastest, then y upward); row 0 of the raster is the largest y.
DatasetPtr planRaster(const SitePlacement& site, const PlanGrid& grid, std::span<const double> values);

}  // namespace plumex::gis
