#include "cli/site_of_job.hpp"

#include "gis/geotransform.hpp"
#include "run/job_run.hpp"

namespace plumex::cli {

JobOnSite siteOfJob(const jobs::JobAsRun& job, const std::string& siteFile) {
  JobOnSite site;
  site.placement.azimuth = 90;  // without a site: x east, y north
  if (job.definition) {
    site.wellNames = job.definition->wellNames();
    if (job.definition->site()) {
      site.placement = *job.definition->site();
      site.placed = true;
    }
  }
  if (!siteFile.empty()) {
    site.placement = gis::readSiteFile(siteFile);  // its failure carries its own status
    site.placed = true;
  }
  return site;
}

std::optional<post::MapPlacement> figurePlacement(const JobOnSite& site) {
  if (!site.placed) return std::nullopt;
  return site.placement;
}

}  // namespace plumex::cli
