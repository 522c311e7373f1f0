/*
 * Traces the outline of the area above a standard. It builds a plan raster and runs GDAL's contour
 * generator in polygon mode at that one level into an in-memory vector layer. Bands whose low
 * bound is at or above the standard are then gathered into one multipolygon.
 */
#include "gis/plume_outlines.hpp"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "gis/gdal_support.hpp"

namespace plumex::gis {

std::unique_ptr<OGRMultiPolygon> plumeOutline(const SitePlacement& site, const PlanGrid& grid,
                                              std::span<const double> values, double standard) {
  // These two early returns skip GDAL when no outline can be traced.
  if (grid.nx < 2 || grid.ny < 2) return nullptr;
  if (std::none_of(values.begin(), values.end(), [&](double c) { return c > standard; })) return nullptr;
  GdalSession session;
  DatasetPtr raster = planRaster(site, grid, values);

  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("Memory");
  // A vector-only in-memory store, with no raster size, holds the contour layer.
  DatasetPtr store(memory->Create("", 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer* bands = store->CreateLayer("bands", nullptr, wkbMultiPolygon, nullptr);
  OGRFieldDefn low("low", OFTReal), high("high", OFTReal);
  bands->CreateField(&low);
  bands->CreateField(&high);

  char level[64];
  std::snprintf(level, sizeof level, "FIXED_LEVELS=%.17g", standard);
  // ELEV_FIELD_MIN and ELEV_FIELD_MAX are field indices, so 0 and 1 point at "low" and "high".
  const char* options[] = {level, "POLYGONIZE=YES", "ELEV_FIELD_MIN=0", "ELEV_FIELD_MAX=1", nullptr};
  if (GDALContourGenerateEx(raster->GetRasterBand(1), bands, options, nullptr, nullptr) != CE_None) {
    gdalFailure("memory", "cannot trace the plume outline");
  }
  auto outline = std::make_unique<OGRMultiPolygon>();
  bands->ResetReading();
  while (OGRFeatureUniquePtr band{bands->GetNextFeature()}) {
    // Field 0 is the band's low bound; bands below the standard cover the area under it and are
    // skipped.
    if (band->GetFieldAsDouble(0) < standard) continue;
    const OGRGeometry* g = band->GetGeometryRef();
    if (g == nullptr) continue;
    if (const auto* mp = dynamic_cast<const OGRMultiPolygon*>(g)) {
      // Multipolygon bands are flattened into their polygons so that the outline is one
      // multipolygon.
      for (const OGRPolygon* p : *mp) outline->addGeometry(p);
    } else if (const auto* p = dynamic_cast<const OGRPolygon*>(g)) {
      outline->addGeometry(p);
    }
  }
  // A result with no polygons is returned as null, like the early exits.
  if (outline->IsEmpty()) return nullptr;
  return outline;
}

}  // namespace plumex::gis
