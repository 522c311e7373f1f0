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
      const jobs::JobSpec spec = jobs::JobSpec::fromToml(toml);
      site.wellNames = spec.wellNames();
      if (spec.site()) site.placement = *spec.site();
    }
    if (!siteFile.empty()) site.placement = gis::readSiteFile(siteFile);
  } catch (const jobs::JobFileError& e) {
    throw post::CommandFailure(post::REFUSEDSTATUS, e.what());
  }
  return site;
}

}  // namespace plumex::cli
