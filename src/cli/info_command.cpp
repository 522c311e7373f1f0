// plumex info JOB [--above C] [--standard C ... [--exact [--z Z]]]
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/descriptions.hpp"
#include "cli/option_checks.hpp"
#include "info/centre_line.hpp"
#include "info/plume_report.hpp"
#include "info/site_info.hpp"
#include "info/summary.hpp"
#include "jobs/job_as_run.hpp"
#include "plumex/results.hpp"
#include "tooling/failure.hpp"

namespace plumex::cli {
namespace {

// The parsed options, shared with the final callback. `above` and `metrics.standards` are filled
// only inside that callback, from the typed texts, once the job's concentration unit is known from
// its results.
struct InfoRequest {
  std::string stem;
  std::optional<double> above;
  std::optional<std::string> aboveText;  // as typed: "0.5 mg/L", or bare in the job's unit
  post::MetricsOptions metrics;
  std::vector<std::string> standards;  // as typed: "5 ug/L", or bare in the job's unit
  bool force = false;
  bool exact = false;
};

// A site job: every species, each against its own standard unless --standard is given.
void siteInfo(const Results& results, const InfoRequest& request, Invocation& inv) {
  // Refused before anything is printed; a site job with --standard but no --exact goes on.
  if (request.exact) {
    tooling::refuse(request.stem + ": a site job: --exact computes the centre line of a one-program job only");
  }
  post::SiteInfoOptions o;
  o.above = request.above;
  o.standards = request.metrics.standards;
  o.wellNames = results.labels.wellNames;
  const jobs::JobAsRun asRun = jobs::jobAsRun(request.stem, inv.err);
  // With no definition of the job as run, the species standards and the discharge unit keep the
  // defaults of SiteInfoOptions.
  if (asRun.definition) {
    o.speciesStandards = asRun.definition->standards();
    o.dischargeUnit = asRun.definition->dischargeUnit();
  }
  post::writeSiteInfo(results, request.stem, o, inv.out, inv.err);
}

}  // namespace

void addInfoCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand("info", INFO_DESCRIPTION);
  auto request = std::make_shared<InfoRequest>();
  command->add_option("JOB", request->stem, JOBHELP)->required();
  command
      ->add_option("--above", request->aboveText,
                   "Threshold of the plume extent, with its unit (\"0.5 mg/L\") or bare in the job's unit\n"
                   "(default: 1% of the largest concentration)")
      ->check(post::QUANTITY);
  CLI::Option* standard =
      command
          ->add_option("--standard", request->standards,
                       "Concentration standard, several allowed, with its unit (\"5 ug/L\") or bare in the job's\n"
                       "unit: per distribution time the plume's length, width and area above it, per well the peak\n"
                       "and the first and last time above it; printed and written to JOB_metrics.csv and\n"
                       "JOB_wells.csv (lengths and times in the job's units)")
          ->check(post::POSITIVEQUANTITY);
  command->add_flag("--force", request->force,
                    "Take a standard below 1/1000 or above 1000 times the source's largest concentration");
  // --exact needs --standard and --z needs --exact, so giving --z without both of them fails when
  // the command line is parsed.
  CLI::Option* exact = command
                           ->add_flag("--exact", request->exact,
                                      "Also the plume length on the centre line (y = 0), computed with the library\n"
                                      "to 1e-6 of the length whatever the grid")
                           ->needs(standard);
  command->add_option("--z", request->metrics.z, "Height of that centre line (default: the middle of the patch)")
      ->check(post::FINITENUMBER)
      ->needs(exact);
  // Runs after parsing. `inv` is captured by reference and must outlive the parse, while `request`
  // is kept alive by its shared_ptr.
  command->final_callback([&inv, request] {
    const Results results = readResults(request->stem);
    const std::string& unit = results.labels.concentrationUnit;
    // Converted only when --above was typed; otherwise `above` stays empty.
    if (request->aboveText) request->above = post::typedQuantity("--above", *request->aboveText, unit);
    // A bad or out-of-range standard stops here with a usage failure, before any output.
    request->metrics.standards = post::typedStandards("--standard", request->standards, results, request->force);
    // Said once the job's files were read, after what they gave.
    const std::string notes =
        (request->aboveText ? post::bareUnitNote("--above", {*request->aboveText}, unit) : std::string()) +
        post::bareUnitNote("--standard", request->standards, unit);
    // A site job takes its own path, and the unit notes come after its output.
    if (post::isSiteResults(results)) {
      siteInfo(results, *request, inv);
      inv.err << notes;
      return;
    }
    post::writeSummary(results, request->stem, request->above, inv.out);
    // With no standard only the summary is printed, followed by the notes.
    if (request->metrics.standards.empty()) {
      inv.err << notes;
      return;
    }
    // Copied so that adding the well names and the exact centre line leaves the request unchanged.
    post::MetricsOptions metrics = request->metrics;
    const jobs::JobAsRun asRun = jobs::jobAsRun(request->stem, inv.err);
    if (asRun.definition) metrics.wellNames = asRun.definition->wellNames();
    if (request->exact) metrics.exact = post::libraryCentreLine(results.job);
    post::writePlumeReport(results, request->stem, metrics, inv.out, inv.err);
    // The notes come last, after the report on `out`.
    inv.err << notes;
  });
}

}  // namespace plumex::cli
