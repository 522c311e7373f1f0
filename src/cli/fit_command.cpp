// plumex fit F.toml [--out DIR] [--history] [--threads N] [--no-figures] [--quiet]
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cli/descriptions.hpp"
#include "cli/option_checks.hpp"
#ifdef PLUMEX_WITH_FIT
#include "fit/job_fit.hpp"
#endif

#ifdef PLUMEX_WITH_FIT

namespace plumex::cli {

// What the callback needs lives in shared_ptrs captured by value. --out, --dpi and --no-figures
// are parsed into their own variables and copied into FitOptions and FigureStyle only in the
// callback.
void addFitCommand(CLI::App& app, Invocation& inv) {
  CLI::App* fit = app.add_subcommand("fit", FIT_DESCRIPTION);
  auto options = std::make_shared<fit::FitOptions>();
  auto out = std::make_shared<std::string>();
  // The default comes from a default-constructed FigureStyle, so the help shows the figures' usual
  // resolution.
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
    // An empty --out leaves options->out as FitOptions set it.
    if (!out->empty()) options->out = *out;
    options->figures = !*noFigures;
    // A fresh FigureStyle with only dpi changed, so its other settings keep their defaults.
    figures::FigureStyle figures;
    figures.dpi = *dpi;
    fit::fitJob(*options, inv.out, figures);
  });
}

}  // namespace plumex::cli

#endif  // PLUMEX_WITH_FIT
