// `export --gis`: a job's results (distributions and wells) handed to the map
// export, placed on a site (from the job's [site] table or a site file).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gis/geotransform.hpp"
#include "gis/map_export.hpp"
#include "plumex/results.hpp"
#include "plumex/site.hpp"

namespace plumex::gis {

/// What a site job (plumex/site.hpp) adds to its maps, from the TOML job as run.
struct SiteMaps {
  std::vector<SiteSource> sources;
  std::vector<double> standards;  // per quantity, in the job's units (NaN where none)
};

struct MapOptions {
  std::vector<double> standards;       // plume outlines; default: 1% of the run's largest concentration
  std::vector<std::string> wellNames;  // in input order; "1", "2", ... when empty
  bool northUp = false;
  std::optional<SiteMaps> siteJob;  // a site job: its sources and its species' standards
};

/// The map export of a job's results, its quantity "concentration": grid,
/// distributions, patch, and wells with the peaks of their curves. `stem`
/// names the job (the GeoPackage is named after its last part).
/// Results without "concentration" (a site job's species) give one
/// SpeciesMaps per quantity, named by tooling::fileNamePart of it, whose
/// outlines are at options.standards when given, else at the species'
/// standard, else none ("no standard"); two species whose names would share
/// a file are refused (tooling::Failure, status 1). A site job's sources
/// (options.siteJob) and control planes (the results') come along; its
/// screened wells carry their screens.
MapExport mapExportOf(const Results& results, const std::string& stem, const MapOptions& options);

/// Writes STEM_gis/ and says what it wrote to `out`; on a terminal the
/// progress line "maps: N of M files" goes to `progress`. Throws
/// tooling::Failure (see exportMaps).
void exportJobMaps(const Results& results, const std::string& stem, const SitePlacement& site,
                   const MapOptions& options, std::ostream& out, std::ostream& progress);

}  // namespace plumex::gis
