/*
 * Writes one plan layer of a grid as a single-band GeoTIFF. writeGeoTiff builds a raster from the
 * site, grid and values with planRaster and, when a description is given, sets it on band 1. It
 * then either copies that raster unchanged with the GTiff driver, so pixels stay on the nodes, or
 * resamples it with GDAL's warper onto a north-up raster. Both paths compress with DEFLATE and
 * pass the new dataset to closeWritten.
 */
#include "gis/geotiff.hpp"

#include <gdal_priv.h>
#include <gdal_utils.h>

#include <utility>

#include "gis/gdal_support.hpp"

namespace plumex::gis {
namespace {

// GDAL reads option lists as null-terminated char** arrays; PREDICTOR=3 is the floating-point
// predictor for DEFLATE.
constexpr const char* kCreationOptions[] = {"COMPRESS=DEFLATE", "PREDICTOR=3", nullptr};

void writeNodeRaster(const std::filesystem::path& path, GDALDataset& raster) {
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  DatasetPtr out(
      gtiff->CreateCopy(path.c_str(), &raster, FALSE, const_cast<char**>(kCreationOptions), nullptr, nullptr));
  if (!out) gdalFailure(path, "cannot write the GeoTIFF");
  closeWritten(path, std::move(out));
}

// Bilinear resampling; output cells that no source pixel covers, such as the corners around a
// rotated grid, get -9999 as NODATA.
void writeNorthUpRaster(const std::filesystem::path& path, GDALDataset& raster) {
  const char* args[] = {"-of", "GTiff",       "-r",   "bilinear", "-dstnodata", "-9999", "-co", "COMPRESS=DEFLATE",
                        "-co", "PREDICTOR=3", nullptr};
  GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
  GDALDatasetH source = GDALDataset::ToHandle(&raster);
  int usageError = FALSE;
  GDALDatasetH out = GDALWarp(path.c_str(), nullptr, 1, &source, options, &usageError);
  // Freed before the null check so that a failed warp does not leak the options.
  GDALWarpAppOptionsFree(options);
  if (out == nullptr) gdalFailure(path, "cannot warp the raster north-up");
  // Wrapping the handle in DatasetPtr hands its ownership to closeWritten.
  closeWritten(path, DatasetPtr(GDALDataset::FromHandle(out)));
}

}  // namespace

void writeGeoTiff(const std::filesystem::path& path, const SitePlacement& site, const PlanGrid& grid,
                  std::span<const double> values, const GeoTiffOptions& options) {
  // The session lives for the whole call, covering both building the raster and writing it.
  GdalSession session;
  DatasetPtr raster = planRaster(site, grid, values);
  if (!options.description.empty()) raster->GetRasterBand(1)->SetDescription(options.description.c_str());
  if (options.northUp) {
    writeNorthUpRaster(path, *raster);
  } else {
    writeNodeRaster(path, *raster);
  }
}

}  // namespace plumex::gis
