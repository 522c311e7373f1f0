// plumex export JOB
#include <CLI/CLI.hpp>

#include "cli/command.hpp"
#include "post/export_files.hpp"

namespace plumex::cli {

void addExportCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand(
      "export", "Write JOB.stream.ucn, JOB.pvd with JOB_NN.vti, JOB_obs.csv and JOB_grid.csv next to the job");
  auto stem = std::make_shared<std::string>();
  command->add_option("JOB", *stem, JOBHELP)->required();
  command->final_callback([&inv, stem] { post::exportJob(post::readFinishedJob(*stem), inv.out); });
}

}  // namespace plumex::cli
