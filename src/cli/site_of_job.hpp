// Where a finished job lies on the site and what its wells are called: from a
// site file, or from the TOML job the job was run from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "figures/map_items.hpp"
#include "jobs/job_as_run.hpp"
#include "jobs/job_definition.hpp"

namespace plumex::cli {

struct JobOnSite {
  jobs::SitePlacement placement;
  bool placed = false;                 // from a site file or a [site] table, not the default
  std::vector<std::string> wellNames;  // empty: numbered 1, 2, ...
};

/// The well names and the [site] table of the TOML job as run (`job`, see
/// jobs/job_as_run.hpp) when there is one; the placement from `siteFile`
/// when one is given, else from the TOML job, else model coordinates (x east,
/// y north, no EPSG). A site file that is refused throws tooling::Failure
/// with status 1; one that is missing or not a regular file with status 2.
JobOnSite siteOfJob(const jobs::JobAsRun& job, const std::string& siteFile);

/// The placement as the figures take it; nullopt for a job not on a site.
std::optional<post::MapPlacement> figurePlacement(const JobOnSite& site);

/// The help text of --site for the commands that place a job on a site.
inline constexpr const char* SITEHELP =
    "TOML file with a [site] table: easting, northing (of the source centre), azimuth (flow\n"
    "direction, degrees clockwise from grid north), epsg, base_elevation. Default: the [site] of\n"
    "JOB.toml when there is one";

}  // namespace plumex::cli
