// plumex mc FILE [--out DIR] [--threads N] [--keep-realisations] [--checkpoint DIR] [--no-figures]
//              [--quiet | --progress]
#include <CLI/CLI.hpp>
#include <memory>

#include "cli/command.hpp"
#include "cli/descriptions.hpp"
#include "cli/option_checks.hpp"
#include "mc/monte_carlo.hpp"

namespace plumex::cli {

void addMcCommand(CLI::App& app, Invocation& inv) {
  CLI::App* command = app.add_subcommand("mc", MC_DESCRIPTION);
  command->footer(
      "Reads the uncertainty file FILE (TOML: the job, the number of realisations, the seed, thresholds\n"
      "and a distribution per varied value; see docs/mc.md) and writes FILE's stem + .mc/ beside it:\n"
      "samples.csv, wells.csv, metrics.csv, sensitivity.csv, summary.txt, with a grid grid.pvd and\n"
      "grid_NN.vti, and PNG figures; a site job: wells.csv per species and planes.csv per control plane.\n"
      "The same file and seed give the same files on any number of\n"
      "threads or MPI ranks: mpirun -np N plumex mc FILE. Units are the job's.");
  // The options and flags live in shared_ptrs that the final callback captures, so they outlive
  // this function.
  auto options = std::make_shared<mc::McOptions>();
  // --quiet, --progress and --no-figures are held apart and folded into the options only once
  // parsing is done.
  auto quiet = std::make_shared<bool>(false);
  auto progress = std::make_shared<bool>(false);
  command->add_option("FILE", options->file, "Uncertainty file (TOML)")->required();
  command->add_option("--out", options->out,
                      "Results folder (default: FILE's stem + .mc beside it); an existing folder is replaced only "
                      "when it holds earlier results of plumex mc");
  command
      ->add_option("--threads", options->threads,
                   "Threads per process (default: PLUMEX_THREADS, else one per processor)")
      ->check(CLI::Range(1, 256));
  command->add_flag("--keep-realisations", options->keepRealisations,
                    "Also write wells_realisations.npy: every realisation's well values [realisation, well, time]");
  command->add_option("--checkpoint", options->checkpoint,
                      "Keep finished blocks in this folder; the same command continues an interrupted run");
  command->add_option("--dpi", options->figures.dpi, "Pixels per inch of the figures (16 cm wide)")
      ->check(post::finiteRange(30, 1200))
      ->capture_default_str();
  command->add_flag("--log", options->figures.log, "Log concentration axes on the wells' bands");
  auto noFigures = std::make_shared<bool>(false);
  command->add_flag("--no-figures", *noFigures, "Write no figures (they are drawn after the numbers are in place)");
  command->add_flag("--quiet", *quiet, "No summary and no progress");
  command->add_flag("--progress", *progress, "Progress on standard error even when it is not a terminal");
  command->final_callback([&inv, options, quiet, progress, noFigures] {
    options->quiet = *quiet;
    options->drawFigures = !*noFigures;
    // --quiet wins: with both --quiet and --progress, progress is never shown, because nothing
    // here makes the two flags exclusive.
    options->progress = *quiet      ? mc::McOptions::Progress::never
                        : *progress ? mc::McOptions::Progress::always
                                    : mc::McOptions::Progress::automatic;
    // These point at the invocation's streams, which must stay alive while runMonteCarlo runs.
    options->console = &inv.out;
    options->errors = &inv.err;
    // Called only after every field from the flags has been set above.
    mc::runMonteCarlo(*options);
  });
}

}  // namespace plumex::cli
