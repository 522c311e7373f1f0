// The evaluation of one rank's realisations on its threads, and the
// statistics gathered from all ranks.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "mc/between_ranks.hpp"
#include "mc/checkpoint.hpp"
#include "mc/realisations.hpp"
#include "mc/statistics.hpp"

namespace plumex::mc {

/// Where and when results are taken: the base job's wells, output times and
/// grid. Every realisation is evaluated there.
///
/// A site job (plumex/site.hpp) has its values per species: the "well values"
/// are then [species][well][time] (a screened well: the screen's mean),
/// followed by the control planes' discharges [species][plane][time]; its grid
/// is not sampled. Its exceedance counts have a threshold per value, by rows
/// (siteThresholds): each threshold of the uncertainty file for every
/// species, or else each species' standard ("standard"); then the file's
/// discharge threshold for the planes ("discharge"). A row holds NaN where it
/// does not apply, which no value exceeds.
struct Outputs {
  std::vector<Point> wells;
  std::vector<std::string> wellNames;
  std::vector<double> times;  // of the breakthrough curves (a site job: of the wells and the planes)
  GridAxes grid;
  std::vector<double> gridTimes;  // empty: no grid
  std::vector<double> thresholds;

  std::vector<std::string> species;  // empty: not a site job
  bool namedSpecies = false;         // a site job with [[species]] (else its one is "concentration")
  std::vector<Screen> screens;       // one per well when any well has one, else empty
  std::vector<std::string> planeNames;
  std::vector<PlaneWindow> planes;
  std::vector<std::string> rowNames;  // "1", "2", ..., or "standard"; then "discharge"
  std::size_t concentrationRows = 0;  // the rows of concentrations (the one after: discharge)
  std::vector<double> rowThresholds;  // [species][concentration row], NaN: none
  double dischargeThreshold = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> siteThresholds;  // [row][well value], made of the two above

  bool site() const { return !species.empty(); }
  std::size_t pointValues() const { return species.size() * wells.size() * times.size(); }
  std::size_t wellValues() const {
    return site() ? pointValues() + species.size() * planes.size() * times.size() : wells.size() * times.size();
  }
  /// The rows of exceedance counts: the thresholds, or a site job's rows.
  std::size_t exceedRows() const { return site() ? rowNames.size() : thresholds.size(); }
  std::size_t nodes() const { return grid.x.size() * grid.y.size() * grid.z.size(); }
  std::size_t gridValues() const { return nodes() * gridTimes.size(); }
};

/// The outputs of a job. A site job's thresholds: `thresholds` (the file's)
/// for every species, else each species' standard (`standards`, NaN where
/// none), and `discharge` (NaN: none) for the control planes.
Outputs outputsOf(const Job& base, const jobs::JobDefinition& job, const std::vector<double>& thresholds,
                  double discharge = std::numeric_limits<double>::quiet_NaN());

/// Per realisation, in metrics.csv's order: per well the peak, its time and the
/// first time above each threshold; per grid time and threshold the plume
/// length; as defined once in metrics/plume_metrics.hpp (crossings interpolated
/// between output times and between nodes). NaN where there is none (never
/// above, no node above). A site job: per species and well the peak, its time
/// and the first time above each concentration row's threshold; then per
/// species and control plane the peak discharge, its time and, with a
/// discharge threshold, the first time above it.
std::size_t metricCount(const Outputs& outputs);
std::vector<std::string> metricNames(const Outputs& outputs);

/// The work and results of one rank.
struct RankResults {
  std::uint64_t first = 0, last = 0;     // its realisations [first, last)
  std::vector<double> wellRows;          // [realisation - first][well value], NaN when skipped
  std::vector<double> metricRows;        // [realisation - first][metric]
  OrderedSum wellSums, gridSums;         // of (C - base, (C - base)^2)
  std::vector<std::int64_t> wellExceed;  // [threshold][well value]
  std::vector<std::int64_t> gridExceed;  // [threshold][grid value]
};

/// The base job's values at the wells and times, then at the grid: the
/// shift of the sums (a realisation equal to the base job adds exactly 0).
struct BaseValues {
  std::vector<double> wells, grid;
};
BaseValues baseValues(const Job& base, const jobs::JobDefinition& job, const Outputs& outputs);

/// A site job's well values (see Outputs) evaluated in memory, its grid left out.
void siteValues(const jobs::JobDefinition& job, const Outputs& outputs, std::vector<double>& into);

/// Calls back with the number of realisations this rank has finished, and how
/// many of them it evaluated (the others were taken from the checkpoint).
using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t evaluated)>;

/// Evaluates realisations [first, last) of `job` (read once by loadJob) on
/// `threads` threads, each with a copy of the job and a workspace of its own
/// over a contiguous part of the range. With a
/// checkpoint, the parts are whole blocks, saved as they finish and taken
/// from it when it holds them.
RankResults evaluateRange(const UncertaintyInput& uncertainty, const jobs::JobDefinition& job,
                          const SampleTable& values, const RealisationChecks& checks, const Outputs& outputs,
                          const BaseValues& base, std::uint64_t first, std::uint64_t last, int threads,
                          const ProgressCallback& progress, const Checkpoint* checkpoint = nullptr);

}  // namespace plumex::mc
