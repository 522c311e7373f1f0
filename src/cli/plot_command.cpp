// plumex plot JOB [--format F] [--z HEIGHT] [--log] [--floor C]
#include <CLI/CLI.hpp>

#include "cli/command.hpp"
#include "post/plots.hpp"

namespace plumex::cli {

void addPlotCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand(
      "plot", "Draw JOB_btc, and per distribution time JOB_plan_NN and JOB_section_NN, next to the job");
  auto stem = std::make_shared<std::string>();
  auto plot = std::make_shared<post::PlotOptions>();
  command->add_option("JOB", *stem, JOBHELP)->required();
  command->add_option("--format", plot->format, "Figure format")
      ->check(CLI::IsMember({"png", "svg", "pdf"}))
      ->capture_default_str();
  command->add_option("--z", plot->z, "Height of the plan view (default: the middle of the patch)");
  command->add_flag("--log", plot->log, "Shade log10 of the concentration");
  command->add_option("--floor", plot->floor, "Smallest concentration on the log scale (default: 1e-4 of the largest)")
      ->check(CLI::PositiveNumber);
  command->final_callback([&inv, stem, plot] {
    for (const std::string& name : post::plotJob(post::readFinishedJob(*stem), *plot)) inv.out << "Wrote " << name << '\n';
  });
}

}  // namespace plumex::cli
