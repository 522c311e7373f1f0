#include "gis/map_export.hpp"

#include <algorithm>
#include <cstdio>
#include <span>

#include "gis/gdal_support.hpp"
#include "gis/geotiff.hpp"
#include "tooling/whole_files.hpp"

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

// Writes every raster of the job into `folder`, returning their names.
std::vector<std::string> writeRasters(tooling::WholeFolder& folder, const SitePlacement& site, const MapExport& job,
                                      const ExportProgress& progress) {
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
      GeoTiffOptions options{
          job.northUp, when + ", z " + numberText(d.z[k]) + ", elevation " + numberText(site.baseElevation + d.z[k])};
      names.push_back(tag + "_" + numbered("layer", layer) + ".tif");
      writeGeoTiff(folder.pathOf(names.back()), site, d.plan, std::span(d.values[t]).subspan(k * layerSize, layerSize),
                   options);
      told(names);
    }
    names.push_back(tag + "_max.tif");
    writeGeoTiff(folder.pathOf(names.back()), site, d.plan, verticalMaxima(d, t),
                 {job.northUp, "largest " + when + " over the aquifer's height"});
    told(names);
  }
  return names;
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
  tooling::WholeFolder maps(folder, MAPSKIND);
  std::vector<std::string> names;
  try {
    names = writeRasters(maps, site, job, progress);
    MapLayers layers{job.WIDTH, job.Z1, job.Z2, job.wells, job.distributions.plan, {}, job.standards};
    for (std::size_t t = 0; t < job.distributions.times.size(); ++t) {
      layers.maxima.push_back({job.distributions.times[t], verticalMaxima(job.distributions, t)});
    }
    names.push_back(job.name + ".gpkg");
    writeGeoPackage(maps.pathOf(names.back()), site, layers);
  } catch (const WriteError& e) {
    // The file is named as the user will look for it, in the target folder.
    const std::string message = e.what(), temporary = maps.path().string();
    if (!message.starts_with(temporary)) throw;
    throw WriteError(maps.target().string() + message.substr(temporary.size()));
  }
  if (progress) progress(names.size(), names.size());
  maps.commit();
  return names;
}

}  // namespace plumex::gis
