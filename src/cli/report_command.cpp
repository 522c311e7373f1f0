// plumex report JOB [--no-check] [--tol T] [--mc FOLDER] [--site FILE] and the figure options
#include <CLI/CLI.hpp>

#include "cli/command.hpp"
#include "cli/figure_options.hpp"
#include "cli/option_checks.hpp"
#include "cli/site_of_job.hpp"
#include "plumex/results.hpp"
#include "report/report.hpp"

namespace plumex::cli {

void addReportCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand(
      "report",
      "Write JOB_report.html: one self-contained page with the input, the run's record, the accuracy "
      "check, the metrics, the figures and the Monte Carlo summary");
  auto stem = std::make_shared<std::string>();
  auto options = std::make_shared<report::ReportOptions>();
  auto siteFile = std::make_shared<std::string>();
  command->add_option("JOB", *stem, JOBHELP)->required();
  post::addFigureOptions(*command, options->figures);
  command->add_flag(
      "--no-check", [options](std::int64_t) { options->check = false; },
      "Leave out the accuracy check (it takes two to four times the job's run)");
  command->add_option("--tol", options->checkOptions.tol, "Tolerance of the accuracy check's relative error")
      ->check(post::FINITEPOSITIVE)
      ->capture_default_str();
  command
      ->add_option("--mc", options->monteCarlo,
                   "Monte Carlo results folder whose summary.txt goes in (default: JOB.mc, if present)")
      ->type_name("FOLDER");
  command->add_option("--site", *siteFile, SITEHELP)->check(CLI::ExistingFile);
  command->footer(
      "Parts that are present beside the job are included: JOB.run.json (plumex run), JOB_metrics.csv and "
      "JOB_wells.csv (plumex info --standard), JOB.mc/summary.txt (or that of --mc U.mc). The page needs no network.");
  command->final_callback([&inv, stem, options, siteFile] {
    const jobs::JobAsRun asRun = jobs::jobAsRun(*stem, inv.err);
    report::ReportOptions o = *options;
    o.figures.site = figurePlacement(siteOfJob(asRun, *siteFile));
    const Results results = readResults(*stem);
    const std::string name = report::writeReport(results, *stem, o, asRun);
    inv.out << "Wrote " << name << '\n';
  });
}

}  // namespace plumex::cli
