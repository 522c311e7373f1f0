// plumex plot JOB [--format F] [--site FILE] and the figure options (post/figure_options.hpp)
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/descriptions.hpp"
#include "cli/figure_options.hpp"
#include "cli/option_checks.hpp"
#include "cli/site_of_job.hpp"
#include "figures/plots.hpp"
#include "plumex/results.hpp"
#include "report/report.hpp"

namespace plumex::cli {

void addPlotCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand("plot", PLOT_DESCRIPTION);
  auto stem = std::make_shared<std::string>();
  auto plot = std::make_shared<post::PlotOptions>();
  auto siteFile = std::make_shared<std::string>();
  command->add_option("JOB", *stem, JOBHELP)->required();
  command->add_option("--format", plot->format, "Figure format")
      ->check(CLI::IsMember({"png", "svg", "pdf"}))
      ->capture_default_str();
  auto standards = std::make_shared<std::vector<std::string>>();  // as typed: "5 ug/L", or bare
  auto force = std::make_shared<bool>(false);
  post::addFigureOptions(*command, *plot, standards.get());
  command->add_flag("--force", *force,
                    "Take a standard below 1/1000 or above 1000 times the source's largest concentration");
  command->add_option("--site", *siteFile, SITEHELP)->check(CLI::ExistingFile);
  command->footer(
      "Units come from the TOML job as run (JOB.run.json's copy, else JOB.toml beside the job), or from --units. "
      "Plan views are drawn at true scale with a scale bar; on a site they add a north arrow and the map coordinates "
      "of the source centre and two corners. "
      "Sections state their vertical exaggeration unless --true-scale.");
  command->final_callback([&inv, stem, plot, siteFile, standards, force] {
    const Results results = readResults(*stem);
    plot->standards = post::typedStandards("--standard", *standards, results, *force);
    const jobs::JobAsRun asRun = jobs::jobAsRun(*stem, inv.err);
    post::PlotOptions options = report::withJobDetails(asRun, *plot);
    options.site = figurePlacement(siteOfJob(asRun, *siteFile));
    // Each figure is told as soon as it is in place (and the line flushed, so
    // that an interruption keeps it): a figure that fails leaves the earlier
    // one, and is not told.
    post::plotJob(results, *stem, options, [&inv](const std::string& name) {
      inv.out << "Wrote " << name << '\n' << std::flush;
    });
    inv.err << post::bareUnitNote("--standard", *standards, results.labels.concentrationUnit);
  });
}

}  // namespace plumex::cli
