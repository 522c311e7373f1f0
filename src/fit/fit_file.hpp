// The fit file: what to calibrate against what, in TOML.
//
//   job = "SITE.toml"                 # a TOML job, or an input file with program = 1..4
//   program = 3                       # for an input file only
//   observations = "monitoring.csv"
//   residuals = "log"                 # or "linear" (default "log")
//   log_floor = 1e-6                  # optional; default a thousandth of the smallest value
//   starts = 10                       # start points (default 10), the first the initial values
//   seed = 1                          # of the Latin hypercube (default 1)
//   [estimate]
//   hydraulic_conductivity = { initial = "5 m/d", min = "0.5 m/d", max = "50 m/d", log = true }
//   RETARD = { initial = 2, min = 1, max = 10 }
//   [history]                         # for --history
//   starts = [0, 365, 730]            # step starts, or
//   spacing = "365 d"                 # a regular spacing from 0 up to the last observation
//   alternate = 3                     # optional: rounds of fitting [estimate] with the history
//                                     # fixed, then the history with those values fixed
//
// Paths are relative to the fit file's folder. Quantities are numbers in the
// job's units or texts with a unit; the job converts them (job_fit.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/residuals.hpp"
#include "plumex/limits.hpp"

namespace plumex::fit {

/// One [estimate] entry as written.
struct EstimateEntry {
  std::string name;  // as written: "hydraulic_conductivity", "ALPHAL", "aquifer.porosity"
  int line = 0;
  std::string initial, min, max;  // quantity texts: "5 m/d" or "2"
  bool log = false;
};

struct HistoryEntry {
  std::vector<double> starts;  // given step starts, or
  std::string spacing;         // a quantity text
  int alternate = 0;           // rounds with the nonlinear fit of [estimate]
  int line = 0;
};

struct FitFile {
  std::filesystem::path path;
  std::filesystem::path job;
  int program = 0;  // for an input file
  std::filesystem::path observations;
  Scale residuals = Scale::log;
  std::optional<double> logFloor;
  int starts = 10;
  std::uint64_t seed = 1;
  std::vector<EstimateEntry> estimates;
  std::optional<HistoryEntry> history;
};

/// Reads a fit file: a regular file only, of at most tooling::MAXINPUTBYTES.
/// Throws tooling::Failure (status 2) for a missing file, a folder, a FIFO or a
/// device, without waiting on it; tooling::Failure (status 1) for anything else, naming
/// the file, the line and the key:
/// "site.fit.toml:7: estimate.RETARD: min = 10 must be < max = 5". Numbers
/// must be finite (TOML's nan and inf are refused).
FitFile readFitFile(const std::filesystem::path& path);

/// The same from the fit file's bytes: `path` names it in messages, and its
/// folder is the one the job's and the observations' paths are taken from.
/// Throws tooling::Failure (status 1).
FitFile readFitFileText(const std::filesystem::path& path, std::string_view text);

}  // namespace plumex::fit
