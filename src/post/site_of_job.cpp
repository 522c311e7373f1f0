/*
 * Builds a job's site placement and well names from a default, then the TOML job beside the stem,
 * then an explicit site file, each later source overriding the placement.
 */
#include "post/site_of_job.hpp"

#include <filesystem>

#include "gis/site_placement.hpp"

namespace plumex::post {

JobOnSite siteOfJob(const std::string& stem, const std::string& siteFile) {
  JobOnSite site;
  site.placement.azimuth = 90;  // without a site: x east, y north
  const std::filesystem::path toml = stem + ".toml";
  if (std::filesystem::exists(toml)) {
    const jobs::JobSpec spec = jobs::JobSpec::fromToml(toml);
    site.wellNames = spec.wellNames();
    if (spec.site()) site.placement = *spec.site();
  }
  // A given site file replaces any site from the TOML job, but the well names still come from the
  // TOML.
  if (!siteFile.empty()) site.placement = gis::readSiteFile(siteFile);
  return site;
}

}  // namespace plumex::post
