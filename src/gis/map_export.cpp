#include "gis/map_export.hpp"

#include <algorithm>
#include <cstdio>
#include <span>
#include <system_error>
#include <unistd.h>

#include "gis/gdal_support.hpp"
#include "gis/geotiff.hpp"

namespace plumex::gis {
namespace {

// "t01", "layer12": a name and a number of at least two digits.
std::string numbered(const char* name, std::size_t n) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%02zu", name, n);
  return text;
}

std::string numberText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Writes every raster of the job into `dir`, returning their names.
std::vector<std::string> writeRasters(const std::filesystem::path& dir, const SitePlacement& site,
                                      const MapExport& job, const ExportProgress& progress) {
  const GridDistributions& d = job.distributions;
  const std::size_t files = d.times.size() * (d.z.size() + 1) + 1;  // and the GeoPackage
  auto told = [&](const std::vector<std::string>& names) {
    if (progress) progress(names.size(), files);
  };
  const std::size_t layerSize = static_cast<std::size_t>(d.plan.nx) * static_cast<std::size_t>(d.plan.ny);
  std::vector<std::string> names;
  for (std::size_t t = 0; t < d.times.size(); ++t) {
    const std::string tag = numbered("t", t + 1);
    const std::string when = "concentration at time " + numberText(d.times[t]);
    for (std::size_t layer = 1; layer <= d.z.size(); ++layer) {
      const std::size_t k = d.z.size() - layer;  // layer 1 is the top
      GeoTiffOptions options{job.northUp, when + ", z " + numberText(d.z[k]) + ", elevation " +
                                              numberText(site.baseElevation + d.z[k])};
      names.push_back(tag + "_" + numbered("layer", layer) + ".tif");
      writeGeoTiff(dir / names.back(), site, d.plan,
                   std::span(d.values[t]).subspan(k * layerSize, layerSize), options);
      told(names);
    }
    names.push_back(tag + "_max.tif");
    writeGeoTiff(dir / names.back(), site, d.plan, verticalMaxima(d, t),
                 {job.northUp, "largest " + when + " over the aquifer's height"});
    told(names);
  }
  return names;
}

// Puts the finished folder in place of `folder`, keeping the old one until the
// new one is there.
void replaceFolder(const std::filesystem::path& finished, const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path old;
  if (std::filesystem::exists(folder)) {
    old = folder;
    old += ".old-" + std::to_string(::getpid());
    std::filesystem::rename(folder, old, ec);
    if (ec) throw WriteError(folder.string() + ": cannot replace the folder (" + ec.message() + ")");
  }
  std::filesystem::rename(finished, folder, ec);
  if (ec) {
    if (!old.empty()) std::filesystem::rename(old, folder);
    throw WriteError(folder.string() + ": cannot create the folder (" + ec.message() + ")");
  }
  if (!old.empty()) std::filesystem::remove_all(old, ec);
}

}  // namespace

std::vector<double> verticalMaxima(const GridDistributions& d, std::size_t time) {
  const std::size_t layerSize = static_cast<std::size_t>(d.plan.nx) * static_cast<std::size_t>(d.plan.ny);
  const std::vector<double>& v = d.values[time];
  std::vector<double> maxima(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(layerSize));
  for (std::size_t k = 1; k < d.z.size(); ++k) {
    for (std::size_t n = 0; n < layerSize; ++n) maxima[n] = std::max(maxima[n], v[k * layerSize + n]);
  }
  return maxima;
}

std::vector<std::string> exportMaps(const std::filesystem::path& folder, const SitePlacement& site,
                                    const MapExport& job, const ExportProgress& progress) {
  std::filesystem::path work = folder;
  work += ".partial-" + std::to_string(::getpid());
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  if (!std::filesystem::create_directories(work, ec) || ec) {
    throw WriteError(work.string() + ": cannot create the folder (" + (ec ? ec.message() : "exists") + ")");
  }
  try {
    std::vector<std::string> names = writeRasters(work, site, job, progress);
    MapLayers layers{job.WIDTH, job.Z1, job.Z2, job.wells, job.distributions.plan, {}, job.standards};
    for (std::size_t t = 0; t < job.distributions.times.size(); ++t) {
      layers.maxima.push_back({job.distributions.times[t], verticalMaxima(job.distributions, t)});
    }
    names.push_back(job.name + ".gpkg");
    writeGeoPackage(work / names.back(), site, layers);
    if (progress) progress(names.size(), names.size());
    replaceFolder(work, folder);
    return names;
  } catch (...) {
    std::filesystem::remove_all(work, ec);
    throw;
  }
}

}  // namespace plumex::gis
