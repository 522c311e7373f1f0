// plumex export JOB [--gis [--site FILE] [--north-up] [--standard C ...]]
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/descriptions.hpp"
#include "cli/option_checks.hpp"
#include "cli/site_of_job.hpp"
#include "export/export_files.hpp"
#include "gis/job_maps.hpp"
#include "plumex/results.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::cli {
namespace {

// Filled by the parse for one export and shared with the final callback, which reads it only after
// the parse succeeds.
struct ExportRequest {
  std::string stem;
  bool gis = false;
  std::string siteFile;
  gis::MapOptions maps;
};

}  // namespace

void addExportCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand("export", EXPORT_DESCRIPTION);
  auto request = std::make_shared<ExportRequest>();
  // Kept as text because a bare number is in the job's unit, known only once the results are read;
  // typedStandards converts them there.
  auto standards = std::make_shared<std::vector<std::string>>();  // as typed: "5 ug/L", or bare
  auto force = std::make_shared<bool>(false);
  command->add_option("JOB", request->stem, JOBHELP)->required();
  // This Option is kept so that --site, --north-up, --standard and --force can require it through
  // needs(); any of them given without --gis fails the parse as usage.
  CLI::Option* gis = command->add_flag("--gis", request->gis, "Write the maps of the job into JOB_gis/");
  command
      ->add_option("--site", request->siteFile,
                   "TOML file with a [site] table: easting, northing (of the source centre), azimuth (flow\n"
                   "direction, degrees clockwise from grid north), epsg, base_elevation. Default: the [site] of\n"
                   "JOB.toml when there is one, else model coordinates (x east, y north)")
      ->check(CLI::ExistingFile)
      ->needs(gis);
  command
      ->add_flag("--north-up", request->maps.northUp,
                 "Resample the rasters north-up (bilinear) instead of placing every node exactly")
      ->needs(gis);
  command
      ->add_option("--standard", *standards,
                   "Concentration of the plume outlines, several allowed, with its unit (\"5 ug/L\") or bare in "
                   "the job's unit (default: 1% of the largest; on a site job each species' standard)")
      ->check(post::POSITIVEQUANTITY)
      ->needs(gis);
  command
      ->add_flag("--force", *force,
                 "Take a standard below 1/1000 or above 1000 times the source's largest concentration")
      ->needs(gis);
  command->final_callback([&inv, request, standards, force] {
    // A folder of that name that is not an earlier map folder is refused before any work.
    if (request->gis) tooling::checkReplaceableFolder(request->stem + "_gis", gis::MAPSKIND);
    // Without --gis only the results are read: the TOML job and any site are not looked at.
    if (!request->gis) {
      post::exportJob(readResults(request->stem), request->stem, inv.out);
      return;
    }
    // The results are read first, so a missing or unreadable results file ends the command before
    // jobAsRun or siteOfJob runs.
    const Results results = readResults(request->stem);
    const jobs::JobAsRun asRun = jobs::jobAsRun(request->stem, inv.err);
    // siteFile is empty when --site was not given; siteOfJob then chooses the placement, by the
    // help the job's [site] or model coordinates.
    const JobOnSite site = siteOfJob(asRun, request->siteFile);
    gis::MapOptions maps = request->maps;
    // With --force, typedStandards takes a standard below 1/1000 or above 1000 times the source's
    // largest concentration, as the help states.
    maps.standards = post::typedStandards("--standard", *standards, results, *force);
    maps.wellNames = site.wellNames;
    // A site job's maps show its sources and each species at its standard.
    if (asRun.definition && asRun.definition->isSiteJob()) {
      maps.siteJob = gis::SiteMaps{asRun.definition->siteJob().sources, asRun.definition->standards()};
    }
    gis::exportJobMaps(results, request->stem, site.placement, maps, inv.out, inv.err);
    // After the maps are written, the note bareUnitNote makes of the typed standards, given the
    // results' concentration unit, goes to the error stream.
    inv.err << post::bareUnitNote("--standard", *standards, results.labels.concentrationUnit);
  });
}

}  // namespace plumex::cli
