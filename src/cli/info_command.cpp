// plumex info JOB [--above C]
#include <CLI/CLI.hpp>

#include <optional>

#include "cli/command.hpp"
#include "post/summary.hpp"

namespace plumex::cli {

void addInfoCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand("info", "Summarise the job: program, grid, times, plume extent");
  auto stem = std::make_shared<std::string>();
  auto above = std::make_shared<std::optional<double>>();
  command->add_option("JOB", *stem, JOBHELP)->required();
  command->add_option("--above", *above, "Threshold of the plume extent (default: 1% of the largest concentration)");
  command->final_callback([&inv, stem, above] { post::writeSummary(post::readFinishedJob(*stem), *above, inv.out); });
}

}  // namespace plumex::cli
