/*
 * Wraps the GDAL calls that the map writers share. A GdalSession registers the drivers once per
 * process and installs a quiet error handler for as long as it lives. gdalFailure turns GDAL's
 * last error message into a WriteError, and closeWritten checks the final close. siteReference
 * builds the spatial reference, and planRaster fills an in-memory raster from a plan grid.
 */
#include "gis/gdal_support.hpp"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "tooling/text.hpp"

namespace plumex::gis {

GdalSession::GdalSession() {
  static std::once_flag registered;
  // call_once registers the drivers a single time, even when sessions start on several threads.
  std::call_once(registered, [] { GDALAllRegister(); });
  // Handlers form a stack, so sessions must end in the reverse order they began; the reset drops
  // errors raised before the session.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

GdalSession::~GdalSession() { CPLPopErrorHandler(); }

void gdalFailure(const std::filesystem::path& file, const std::string& what) {
  std::string message = file.string() + ": " + what;
  const char* gdal = CPLGetLastErrorMsg();
  // GDAL's own words, on one line and short: a failed SQL statement comes whole.
  if (gdal != nullptr && *gdal != '\0') message += " (" + tooling::printable(gdal, 160) + ")";
  throw WriteError(message);
}

void DatasetClose::operator()(GDALDataset* d) const { GDALClose(GDALDataset::ToHandle(d)); }

void closeWritten(const std::filesystem::path& file, DatasetPtr dataset) {
  // Clearing first means only errors raised by this close count; release hands the dataset to
  // GDALClose so that the deleter does not close it again.
  CPLErrorReset();
  GDALClose(GDALDataset::ToHandle(dataset.release()));
  if (CPLGetLastErrorType() >= CE_Failure) gdalFailure(file, "cannot finish writing");
}

void SpatialReferenceRelease::operator()(OGRSpatialReference* s) const { s->Release(); }

SpatialReferencePtr siteReference(const SitePlacement& site) {
  if (site.epsg == 0) return nullptr;
  SpatialReferencePtr srs(new OGRSpatialReference());
  // Traditional GIS order keeps easting first in coordinates, whatever axis order the EPSG
  // definition gives.
  srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (srs->importFromEPSG(site.epsg) != OGRERR_NONE) {
    throw WriteError("EPSG:" + std::to_string(site.epsg) + " is not a coordinate system known to GDAL");
  }
  return srs;
}

DatasetPtr planRaster(const SitePlacement& site, const PlanGrid& grid, std::span<const double> values) {
  if (grid.nx < 1 || grid.ny < 1 ||
      values.size() != static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.ny)) {
    throw std::invalid_argument("a plan raster needs nx * ny values");
  }
  GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
  DatasetPtr ds(mem->Create("", grid.nx, grid.ny, 1, GDT_Float32, nullptr));
  if (!ds) gdalFailure("memory", "cannot create a raster");
  std::array<double, 6> gt = nodeGeoTransform(site, grid);
  ds->SetGeoTransform(gt.data());
  if (const SpatialReferencePtr srs = siteReference(site)) ds->SetSpatialRef(srs.get());
  GDALRasterBand* band = ds->GetRasterBand(1);
  band->SetNoDataValue(NODATA);
  std::vector<float> row(static_cast<std::size_t>(grid.nx));
  for (int r = 0; r < grid.ny; ++r) {
    // Rows are flipped: with ny = 3, raster row 0 takes node row 2 and raster row 2 takes node row
    // 0.
    const std::size_t j = static_cast<std::size_t>(grid.ny - 1 - r);  // largest y first
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<float>(values[j * row.size() + i]);
    if (band->RasterIO(GF_Write, 0, r, grid.nx, 1, row.data(), grid.nx, 1, GDT_Float32, 0, 0) != CE_None) {
      gdalFailure("memory", "cannot fill a raster");
    }
  }
  return ds;
}

}  // namespace plumex::gis
