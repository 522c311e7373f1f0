// `plumex fit`: calibrates a job's values to measured concentrations, or with
// --history estimates the release history of its source, and writes the
// result folder.
//
// Estimated names map onto the job's keys (JobDefinition) in this order:
//   1. a key of the job as it is ("aquifer.porosity", "ALPHAL");
//   2. "source" is "source.factor" (which scales CO or every history value);
//   3. the one key whose last dotted part is the name
//      ("hydraulic_conductivity" is "aquifer.hydraulic_conductivity");
//   4. for a TOML job, a programs' name stands for its TOML key (ALPHAL is
//      the longitudinal dispersivity, ...).
// Anything else is refused, naming the fit file's line and the key.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "figures/figure_style.hpp"

namespace plumex::fit {

struct FitOptions {
  std::filesystem::path fitFile;
  std::optional<std::filesystem::path> out;  // default: the fit file's stem + ".fit" beside it
  bool history = false;                      // estimate the release history instead
  int threads = 0;                           // 0: tooling::threadsPerProcess (PLUMEX_THREADS, else the processors)
  bool quiet = false;                        // do not print the report
  bool figures = true;                       // draw the figures (after the numbers are in place)
};

/// The kind of results folder a fit writes (tooling::WholeFolder): only a
/// folder with this marker is replaced.
inline constexpr const char* FITRESULTSKIND = "plumex fit results";

/// Runs the fit and writes the result folder whole (tooling::WholeFolder):
/// nothing is put in place until every file is written and checked. The
/// folder is checked before any work: it must be absent or an earlier results
/// folder of fit's that holds none of the files the fit reads. Throws
/// tooling::Failure: status 1 for a refused input (a job that fails the
/// library's check is named after the fit file: "F.toml: the job fails its
/// check: ..."), 2 for a folder that may not be replaced or a file that is
/// missing or not a regular file, 4 for a failed read or write; and the
/// library's InputError for an input file it cannot read. Under mpirun every
/// rank meets a refusal alike. SIGINT and SIGTERM end the process at once (see
/// tooling/interrupts.hpp): the earlier folder stays as it was.
void fitJob(const FitOptions& options, std::ostream& console, const figures::FigureStyle& figures = {});

/// The folder a fit writes by default: "site.toml" -> "site.fit".
std::filesystem::path defaultOutFolder(const std::filesystem::path& fitFile);

}  // namespace plumex::fit
