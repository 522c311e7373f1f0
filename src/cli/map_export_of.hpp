// `export --gis`: a finished job's distributions and wells handed to the map
// export, placed on a site (from the job's [site] table or a site file).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gis/map_export.hpp"
#include "gis/site_placement.hpp"
#include "run/job_results.hpp"

namespace plumex::cli {

struct MapOptions {
  std::vector<double> standards;       // plume outlines; default: 1% of the run's largest concentration
  std::vector<std::string> wellNames;  // in input order; "1", "2", ... when empty
  bool northUp = false;
};

/// The map export of a finished job (grid, distributions, patch, wells with
/// the peaks of their curves).
gis::MapExport mapExportOf(const post::FinishedJob& job, const MapOptions& options);

/// Writes STEM_gis/ and says what it wrote to `out`; on a terminal the
/// progress line "maps: N of M files" goes to `progress`. Throws
/// tooling::Failure (see gis::exportMaps).
void exportJobMaps(const post::FinishedJob& job, const gis::SitePlacement& site, const MapOptions& options,
                   std::ostream& out, std::ostream& progress);

}  // namespace plumex::cli
