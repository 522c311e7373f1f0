// What a run will take, said before a very large one starts (a count typed
// with a zero too many should not cost an hour and all the memory before the
// first line), and the progress line's time left.
//
// The estimate counts what a run holds: every realisation's drawn values and
// the programs' values checked beside them (on every rank), this rank's share
// of the well values and metrics, the metrics (and with --keep-realisations
// the well values) of all realisations gathered on rank 0, and per thread the
// running sums (log2 N + 1 partial sums of the values and their squares) and
// exceedance counts. The results' size counts about 24 bytes per number
// written as text and 8 per number of the .npy file; figures are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plumex::mc {

/// The counts a run's cost depends on.
struct RunShape {
  std::uint64_t realisations = 0;
  std::size_t parameters = 0;   // varied values
  std::size_t shownValues = 0;  // the programs' values shown beside them in samples.csv
  std::size_t wellValues = 0;   // wells x output times
  std::size_t gridValues = 0;   // nodes x distribution times
  std::size_t metrics = 0;      // per realisation (metrics.csv)
  std::size_t thresholds = 0;
  int threads = 1, ranks = 1;  // threads per process
  bool keepRealisations = false;
};

struct RunEstimate {
  double evaluations = 0;  // values of the solution: realisations x (well values + grid values)
  double memoryBytes = 0;  // of the largest process, rank 0
  double outputBytes = 0;  // of the results folder, figures left out
};

RunEstimate estimateRun(const RunShape& shape);

/// A run that is said before it starts: 1 GiB of memory or of results, or
/// 10^10 evaluations of the solution (some minutes on a core at the least).
bool isLargeRun(const RunEstimate& estimate);

/// The line said before a large run (without a line feed), e.g.
/// "plumex mc: a large run: 10000000 realisations of 22 values (2.2e+08
/// evaluations of the solution), about 1.3 GiB of memory and 2.9 GiB of results".
std::string estimateText(const RunShape& shape, const RunEstimate& estimate);

/// The progress line (without the carriage return): `done` of `total`
/// realisations finished, of which `evaluated` were evaluated in `seconds`
/// since the evaluation started. The rate and the time left come from the
/// evaluated ones alone: neither the set-up nor the blocks taken from a
/// checkpoint count. "plumex mc: 500 of 1000 realisations, 50.0/s, 10 s left".
std::string progressText(std::uint64_t done, std::uint64_t total, std::uint64_t evaluated, double seconds);

/// "1.3 GiB", "250 MiB", "12 KiB", "800 bytes".
std::string byteSizeText(double bytes);

}  // namespace plumex::mc
