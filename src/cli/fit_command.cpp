// plumex fit F.toml [--out DIR] [--history] [--threads N] [--no-figures] [--quiet]
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cli/option_checks.hpp"
#ifdef PLUMEX_WITH_FIT
#include "fit/job_fit.hpp"
#endif

#ifdef PLUMEX_WITH_FIT

namespace plumex::cli {

void addFitCommand(CLI::App& app, Invocation& inv) {
  CLI::App* fit = app.add_subcommand(
      "fit",
      "Calibrate a job to measured concentrations: the values named in F.toml's [estimate] are fitted to the\n"
      "observations CSV by bounded least squares from several starts, and the folder F.fit (or --out DIR) is\n"
      "written whole at the end: estimates.csv, report.txt (also printed), residuals.csv, JOB_fit.INP (and\n"
      "JOB_fit.toml for a TOML job; a site job, whose species are fitted at once from a column \"species\",\n"
      "gets JOB_fit.toml only) and the figures. With --history the release history of the source is\n"
      "estimated instead (history.csv, lcurve.csv, report.txt, JOB_fit.INP, figures). Under mpirun the starts\n"
      "are shared over the ranks. Only a folder that fit made is replaced. Exit status: 0 done, 1 refused,\n"
      "2 usage, a missing file or a folder that is not fit's, 4 input/output failure, 128+n interrupted by\n"
      "signal n. See docs/fit.md.");
  auto options = std::make_shared<fit::FitOptions>();
  auto out = std::make_shared<std::string>();
  auto dpi = std::make_shared<double>(figures::FigureStyle().dpi);
  fit->add_option("FIT", options->fitFile, "The fit file, F.toml")->required();
  fit->add_option("-o,--out", *out,
                  "The result folder (default: F.fit beside the fit file): new, or an earlier result folder of fit");
  fit->add_flag("--history", options->history,
                "Estimate the source's release history ([history] of the fit file) with the transport fixed");
  fit->add_option("-t,--threads", options->threads,
                  "Threads for the starts (default: PLUMEX_THREADS, else one per processor)")
      ->check(CLI::Range(0, 256));
  fit->add_option("--dpi", *dpi, "Pixels per inch of the figures (16 cm wide)")
      ->check(post::finiteRange(30, 1200))
      ->capture_default_str();
  auto noFigures = std::make_shared<bool>(false);
  fit->add_flag("--no-figures", *noFigures,
                "Write no figures (they are drawn after the numbers are in place, and cost most of a small fit)");
  fit->add_flag("-q,--quiet", options->quiet, "Do not print the report");
  fit->final_callback([&inv, options, out, dpi, noFigures] {
    if (!out->empty()) options->out = *out;
    options->figures = !*noFigures;
    figures::FigureStyle figures;
    figures.dpi = *dpi;
    fit::fitJob(*options, inv.out, figures);
  });
}

}  // namespace plumex::cli

#endif  // PLUMEX_WITH_FIT
