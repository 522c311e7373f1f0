// Where a finished job lies on the site and what its wells are called: from a
// site file, or from the TOML job beside the job's files.
#pragma once

#include <string>
#include <vector>

#include "jobs/job_spec.hpp"

namespace plumex::cli {

struct JobOnSite {
  jobs::SitePlacement placement;
  std::vector<std::string> wellNames;  // empty: numbered 1, 2, ...
};

/// The well names and the [site] table of STEM.toml when that exists; the
/// placement from `siteFile` when one is given, else from STEM.toml, else model
/// coordinates (x east, y north, no EPSG). A site file or TOML job that is
/// refused throws post::CommandFailure with status 1.
JobOnSite siteOfJob(const std::string& stem, const std::string& siteFile);

}  // namespace plumex::cli
