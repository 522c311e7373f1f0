/*
 * Writes the map folder of a MapExport. writeRasters writes GeoTIFFs for the concentration or for
 * each species: for every time, one file per z layer and one of the vertical maxima, reporting
 * progress after each file. exportMaps then builds MapLayers, with the maxima per time for the
 * concentration or for each species, and writes the GeoPackage last. All files go into a
 * tooling::WholeFolder that is committed only once every write has succeeded, and WriteError
 * messages are rewritten to name the target folder.
 */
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
  // %02zu pads to at least two digits: ("t", 3) gives "t03" and ("layer", 12) gives "layer12".
  std::snprintf(text, sizeof text, "%s%02zu", name, n);
  return text;
}

std::string numberText(double v) {
  char text[32];
  // Ten significant digits, so 104.5 prints as "104.5" without trailing zeros.
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// The rasters of one quantity (`values` per time), named `prefix`tNN_...
template <class Told>
void writeQuantityRasters(tooling::WholeFolder& folder, const SitePlacement& site, const MapExport& job,
                          const std::vector<std::vector<double>>& values, const std::string& prefix,
                          std::vector<std::string>& names, const Told& told) {
  const GridDistributions& d = job.distributions;
  // Computed in size_t so that the nx * ny product does not overflow int.
  const std::size_t layerSize = static_cast<std::size_t>(d.plan.nx) * static_cast<std::size_t>(d.plan.ny);
  for (std::size_t t = 0; t < d.times.size(); ++t) {
    const std::string tag = prefix + numbered("t", t + 1);
    const std::string when = "concentration at time " + numberText(d.times[t]);
    for (std::size_t layer = 1; layer <= d.z.size(); ++layer) {
      // Layers are numbered from the top: with three z levels, layer 1 is k = 2 and layer 3 is k =
      // 0.
      const std::size_t k = d.z.size() - layer;  // layer 1 is the top
      GeoTiffOptions options{
          job.northUp, when + ", z " + numberText(d.z[k]) + ", elevation " + numberText(site.baseElevation + d.z[k])};
      names.push_back(tag + "_" + numbered("layer", layer) + ".tif");
      // Layer k of time t is the layerSize slice starting at k * layerSize.
      writeGeoTiff(folder.pathOf(names.back()), site, d.plan, std::span(values[t]).subspan(k * layerSize, layerSize),
                   options);
      told(names);
    }
    // The maxima raster follows all the layer rasters of its time.
    names.push_back(tag + "_max.tif");
    writeGeoTiff(folder.pathOf(names.back()), site, d.plan, verticalMaxima(d, values[t]),
                 {job.northUp, "largest " + when + " over the aquifer's height"});
    told(names);
  }
}

// Writes every raster of the job into `folder`, returning their names: the
// job's one concentration, or each species' with its name first ("PCE_t01_max.tif").
std::vector<std::string> writeRasters(tooling::WholeFolder& folder, const SitePlacement& site, const MapExport& job,
                                      const ExportProgress& progress) {
  const GridDistributions& d = job.distributions;
  // At least one set, so a concentration job without species is counted once.
  const std::size_t sets = std::max<std::size_t>(job.species.size(), 1);
  // For example, 2 species, 3 times and 4 layers give 2 * 3 * 5 + 1 = 31 files.
  const std::size_t files = sets * d.times.size() * (d.z.size() + 1) + 1;  // and the GeoPackage
  auto told = [&](const std::vector<std::string>& names) {
    if (progress) progress(names.size(), files);
  };
  std::vector<std::string> names;
  // Only one branch writes: the top-level values when there are no species, otherwise each
  // species' own values with its name as prefix.
  if (job.species.empty()) writeQuantityRasters(folder, site, job, d.values, "", names, told);
  for (const SpeciesMaps& s : job.species) writeQuantityRasters(folder, site, job, s.values, s.name + "_", names, told);
  return names;
}

}  // namespace

std::vector<double> verticalMaxima(const GridDistributions& d, std::size_t time) {
  return verticalMaxima(d, d.values[time]);
}

std::vector<double> verticalMaxima(const GridDistributions& d, const std::vector<double>& v) {
  const std::size_t layerSize = static_cast<std::size_t>(d.plan.nx) * static_cast<std::size_t>(d.plan.ny);
  // Starts from the bottom layer (k = 0) and folds in each higher one; v must hold nz * layerSize
  // values.
  std::vector<double> maxima(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(layerSize));
  for (std::size_t k = 1; k < d.z.size(); ++k) {
    for (std::size_t n = 0; n < layerSize; ++n) maxima[n] = std::max(maxima[n], v[k * layerSize + n]);
  }
  return maxima;
}

std::vector<std::string> exportMaps(const std::filesystem::path& folder, const SitePlacement& site,
                                    const MapExport& job, const ExportProgress& progress) {
  // Constructed before any write, so a target that is not an earlier map folder is refused before
  // anything is written.
  tooling::WholeFolder maps(folder, MAPSKIND);
  std::vector<std::string> names;
  try {
    names = writeRasters(maps, site, job, progress);
    MapLayers layers{job.WIDTH, job.Z1, job.Z2, job.wells, job.distributions.plan, {}, job.standards, {}, {}, {}};
    const std::vector<double>& times = job.distributions.times;
    // Top-level maxima are built only for a concentration job; species carry their own.
    if (job.species.empty()) {
      for (std::size_t t = 0; t < times.size(); ++t) {
        layers.maxima.push_back({times[t], verticalMaxima(job.distributions, t)});
      }
    }
    layers.sources = job.sources;
    layers.planes = job.planes;
    for (const SpeciesMaps& s : job.species) {
      SpeciesLayers& l = layers.species.emplace_back(SpeciesLayers{s.name, s.wells, {}, s.standards});
      for (std::size_t t = 0; t < times.size(); ++t) {
        l.maxima.push_back({times[t], verticalMaxima(job.distributions, s.values[t])});
      }
    }
    // The GeoPackage comes last, so its name ends the list and matches the +1 in writeRasters'
    // file count.
    names.push_back(job.name + ".gpkg");
    writeGeoPackage(maps.pathOf(names.back()), site, layers);
  } catch (const WriteError& e) {
    // The file is named as the user will look for it, in the target folder.
    const std::string message = e.what(), temporary = maps.path().string();
    // Messages that do not begin with the temporary folder's path are rethrown unchanged.
    if (!message.starts_with(temporary)) throw;
    // Keeps the rest of the message and replaces only the temporary folder's prefix with the
    // target path.
    throw WriteError(maps.target().string() + message.substr(temporary.size()));
  }
  // A final report where written equals files, covering the GeoPackage.
  if (progress) progress(names.size(), names.size());
  // Committed only after every file is written, so any exception above leaves the target
  // untouched.
  maps.commit();
  return names;
}

}  // namespace plumex::gis
