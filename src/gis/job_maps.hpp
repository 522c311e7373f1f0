// `export --gis`: a job's results (distributions and wells) handed to the map
// export, placed on a site (from the job's [site] table or a site file).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "gis/geotransform.hpp"
#include "gis/map_export.hpp"
#include "plumex/results.hpp"

namespace plumex::gis {

struct MapOptions {
  std::vector<double> standards;       // plume outlines; default: 1% of the run's largest concentration
  std::vector<std::string> wellNames;  // in input order; "1", "2", ... when empty
  bool northUp = false;
};

/// The map export of a job's results, its quantity "concentration": grid,
/// distributions, patch, and wells with the peaks of their curves. `stem`
/// names the job (the GeoPackage is named after its last part).
MapExport mapExportOf(const Results& results, const std::string& stem, const MapOptions& options);

/// Writes STEM_gis/ and says what it wrote to `out`; on a terminal the
/// progress line "maps: N of M files" goes to `progress`. Throws
/// tooling::Failure (see exportMaps).
void exportJobMaps(const Results& results, const std::string& stem, const SitePlacement& site,
                   const MapOptions& options, std::ostream& out, std::ostream& progress);

}  // namespace plumex::gis
