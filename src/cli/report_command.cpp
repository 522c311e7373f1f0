// plumex report JOB [--no-check] [--tol T] [--mc FOLDER] [--fit FOLDER] [--pdf] [--site FILE] and the figure options
#include <CLI/CLI.hpp>

#include "cli/command.hpp"
#include "cli/descriptions.hpp"
#include "cli/figure_options.hpp"
#include "cli/option_checks.hpp"
#include "cli/site_of_job.hpp"
#include "plumex/results.hpp"
#include "report/pdf.hpp"
#include "report/report.hpp"

namespace plumex::cli {

void addReportCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand("report", REPORT_DESCRIPTION);
  auto stem = std::make_shared<std::string>();
  auto options = std::make_shared<report::ReportOptions>();
  auto siteFile = std::make_shared<std::string>();
  auto pdf = std::make_shared<bool>(false);
  command->add_option("JOB", *stem, JOBHELP)->required();
  // A report's own figures at 150 dpi (945 pixels across a 16 cm column):
  // enough for A4 print, and a report with Monte Carlo figures beside them
  // stays small enough to send (plot's and mc's own default is 300).
  options->figures.dpi = 150;
  post::addFigureOptions(*command, options->figures);
  command->add_flag(
      "--no-check", [options](std::int64_t) { options->check = false; },
      "Leave out the accuracy check (it takes two to four times the job's run)");
  command->add_option("--tol", options->checkOptions.tol, "Tolerance of the accuracy check's relative error")
      ->check(post::FINITEPOSITIVE)
      ->capture_default_str();
  command
      ->add_option("--mc", options->monteCarlo,
                   "Monte Carlo results folder whose findings and figures go in (default: JOB.mc, if present)")
      ->type_name("FOLDER");
  command->add_option("--fit", options->fit, "Calibration results folder (F.fit) whose estimates and figures go in")
      ->type_name("FOLDER");
  command->add_flag("--pdf", *pdf, "Also write JOB_report.pdf (A4) through headless Chromium");
  command->add_option("--site", *siteFile, SITEHELP)->check(CLI::ExistingFile);
  command->footer(
      "Parts that are present beside the job are included: JOB.run.json (plumex run), JOB.mc (or --mc U.mc), "
      "and the calibration of --fit F.fit. The page needs no network.");
  command->final_callback([&inv, stem, options, siteFile, pdf] {
    const jobs::JobAsRun asRun = jobs::jobAsRun(*stem, inv.err);
    report::ReportOptions o = *options;
    o.figures.site = figurePlacement(siteOfJob(asRun, *siteFile));
    const Results results = readResults(*stem);
    const std::string name = report::writeReport(results, *stem, o, asRun);
    inv.out << "Wrote " << name << '\n';
    if (*pdf) {
      const std::string pdfName = *stem + "_report.pdf";
      report::writePdf(name, pdfName);
      inv.out << "Wrote " << pdfName << '\n';
    }
  });
}

}  // namespace plumex::cli
