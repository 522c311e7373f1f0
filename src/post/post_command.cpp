/*
 * Parses the companion tool's command line with CLI11 and runs the one subcommand given. All four
 * subcommands bind their JOB positional to the same stem, and plot, info and check add their own
 * options. check works from the stem alone. The other three first read the finished job and then
 * export, plot or summarise it. A parse error or a run failure prints one "plumex-post:" line to
 * err and returns POSTFAILURESTATUS, while help output goes through app.exit.
 */
#include "post/post_command.hpp"

#include <CLI/CLI.hpp>

#include <exception>
#include <optional>
#include <string>

#include "post/check.hpp"
#include "post/export_files.hpp"
#include "post/figure_options.hpp"
#include "post/job_results.hpp"
#include "post/plots.hpp"
#include "post/summary.hpp"
#include "records/run_stop.hpp"

namespace plumex::post {

int runPost(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Companion tool for finished Plumex jobs: export, plot and summarise their results", "plumex-post"};
  // Exactly one subcommand must be given: none, or two, is a parse error.
  app.require_subcommand(1);

  std::string stem;
  PlotOptions plot;
  std::optional<double> above;

  CLI::App* exportCommand = app.add_subcommand(
      "export", "Write JOB.stream.ucn, JOB.pvd with JOB_NN.vti, JOB_obs.csv and JOB_grid.csv next to the job");
  CLI::App* plotCommand = app.add_subcommand(
      "plot", "Draw JOB_btc, and per distribution time JOB_plan_NN and JOB_section_NN");
  CLI::App* infoCommand = app.add_subcommand("info", "Summarise the job: program, grid, times, plume extent");
  CLI::App* checkCommand = app.add_subcommand(
      "check", "Estimate how far the job's values depend on NGAUSS and NTERMS, and recommend both");
  // One shared stem is safe because only the single chosen subcommand parses its positional into
  // it.
  for (CLI::App* command : {exportCommand, plotCommand, infoCommand, checkCommand}) {
    command->add_option("JOB", stem, "Job stem, for example out/LAGOON for out/LAGOON.INP")->required();
  }
  plotCommand->add_option("--format", plot.format, "Figure format")
      ->check(CLI::IsMember({"png", "svg", "pdf"}))
      ->capture_default_str();
  addFigureOptions(*plotCommand, plot);
  infoCommand->add_option("--above", above,
                          "Threshold of the plume extent (default: 1% of the largest concentration)");
  CheckOptions check;
  checkCommand->add_option("--tol", check.tol, "Tolerance of the estimated relative error")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  checkCommand->add_option("--floor", check.floor,
                           "Values of this magnitude or less are not estimated (default: 1e-6 of the largest)")
      ->check(CLI::NonNegativeNumber);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A ParseError whose exit code is 0 is a help request, which app.exit prints to out. Every
    // other parse error is reduced to one line.
    if (e.get_exit_code() == 0) return app.exit(e, out, err);  // --help
    err << "plumex-post: " << e.what() << " (see plumex-post --help)\n";
    return POSTFAILURESTATUS;
  }

  try {
    // check is taken before readFinishedJob, so no finished job is read for it, and checkJob's own
    // status is returned unchanged.
    if (*checkCommand) {
      const int status = checkJob(stem, check, out);
      out.flush();
      return status;
    }
    // A failure to read the job throws, and the handlers below report it.
    const FinishedJob job = readFinishedJob(stem);
    if (*exportCommand) {
      exportJob(job, out);
    } else if (*plotCommand) {
      for (const std::string& name : plotJob(job, plot)) out << "Wrote " << name << '\n';
    } else {
      // Reached only for info, because exactly one subcommand was required.
      writeSummary(job, above, out);
    }
    out.flush();
    return 0;
  } catch (const records::RunStop& stop) {
    std::string text = stop.message;
    // A RunStop that has no message but carries an I/O failure takes its text from ioErrorReport.
    if (text.empty() && stop.ioFailure) text = records::ioErrorReport(*stop.ioFailure);
    // Only the text before the first carriage return is printed, which keeps the report to one
    // line. If there is no '\r', find returns npos and the whole text is kept.
    err << "plumex-post: " << text.substr(0, text.find('\r')) << '\n';
  } catch (const std::exception& e) {
    err << "plumex-post: " << e.what() << '\n';
  }
  // Reached after either handler has printed its line.
  return POSTFAILURESTATUS;
}

}  // namespace plumex::post
