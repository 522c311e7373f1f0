#include "cli/site_of_job.hpp"

#include <filesystem>

#include "gis/site_placement.hpp"
#include "post/job_run.hpp"

namespace plumex::cli {

JobOnSite siteOfJob(const std::string& stem, const std::string& siteFile) {
  JobOnSite site;
  site.placement.azimuth = 90;  // without a site: x east, y north
  try {
    const std::filesystem::path toml = stem + ".toml";
    if (std::filesystem::exists(toml)) {
      const jobs::JobDefinition definition = jobs::JobDefinition::fromToml(toml);
      site.wellNames = definition.wellNames();
      if (definition.site()) {
        site.placement = *definition.site();
        site.placed = true;
      }
    }
    if (!siteFile.empty()) {
      site.placement = gis::readSiteFile(siteFile);
      site.placed = true;
    }
  } catch (const jobs::JobFileError& e) {
    throw post::CommandFailure(e.status(), e.what());  // 2 for a file missing or no file, 1 refused
  }
  return site;
}

std::optional<post::MapPlacement> figurePlacement(const JobOnSite& site) {
  if (!site.placed) return std::nullopt;
  return site.placement;
}

}  // namespace plumex::cli
