// `plumex mc`: a Monte Carlo run of a job from an uncertainty file, on the
// threads of one process or, started by mpirun, on every rank.
//
//   plumex::mc::McOptions options;
//   options.file = "LAGOON_mc.toml";
//   plumex::mc::runMonteCarlo(options);   // writes LAGOON_mc.mc/
//
// The same file and seed give the same bytes in every output file whatever the
// number of threads and ranks.
#pragma once

#include <filesystem>
#include <iostream>

#include "figures/figure_style.hpp"

namespace plumex::mc {

struct McOptions {
  std::filesystem::path file;        // the uncertainty file
  std::filesystem::path out;         // the results folder; empty: FILE's stem + ".mc" beside it
  int threads = 0;                   // per process; 0: PLUMEX_THREADS, else the processors shared by the ranks
  bool keepRealisations = false;     // also wells_realisations.npy
  std::filesystem::path checkpoint;  // empty: none; else finished blocks are kept there and taken again
  enum class Progress { automatic, always, never };
  Progress progress = Progress::automatic;  // automatic: when standard error is a terminal
  bool quiet = false;                       // no summary on the console
  figures::FigureStyle figures;             // resolution (--dpi) and log axes (--log) of the figures
  bool drawFigures = true;                  // draw the figures (after the numbers are in place)
  std::ostream* console = &std::cout;
  std::ostream* errors = &std::cerr;
};

/// Runs the uncertainty file and writes the results folder (on rank 0); prints
/// the summary and the time taken to `console`, and to `errors` the progress
/// line, warnings and, before a very large run, its estimate. Throws
/// tooling::Failure: status 1 input refused, 2 a missing file, a file that is
/// not a regular file or an output folder that may not be replaced, 4 an
/// input-output failure; every rank meets a refusal alike. An existing
/// results folder is replaced only when it is an earlier one (its marker file
/// says so), checked before anything is read, and only by a complete new one.
void runMonteCarlo(const McOptions& options);

}  // namespace plumex::mc
