/*
 * Gathers a run's concentrations into one Results holding a single concentration quantity, as the
 * driver reports them. prepared must be called first. It records the wells and their output times,
 * and the grid and its times, and it sizes the quantity's well and grid vectors. wells and grid
 * then fill those vectors block by block.
 */
#include "api/run_results.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "api/results_access.hpp"
#include "driver/batch_response.hpp"
#include "driver/distribution_run.hpp"
#include "driver/main_sequence.hpp"

namespace plumex::detail {

RunResults::RunResults(int program, JobLabels labels) {
  results_.job.program = program;
  results_.labels = std::move(labels);
}

// The shape of the results, from the job as the run prepared it: the wells
// and their output times, the grid and its times.
void RunResults::prepared(const PreparedJob& job) {
  Results& r = results_;
  const ProblemData& p = job.problem;
  r.job.values = p;
  r.precision = Precision::full;
  // Wells and well times are kept only when the job writes well output. With NOUT 0 the wells stay
  // empty even if NOBS is not 0.
  if (job.NOUT > 0) {
    for (std::size_t w = 0; w < static_cast<std::size_t>(p.NOBS); ++w)
      r.wells.push_back({p.XOBS[w], p.YOBS[w], p.ZOBS[w]});
    for (std::int32_t k = 1; k <= job.NOUT; ++k) r.wellTimes.push_back(outputTime(p, k));
  }
  if (p.NTIMES > 0) {
    r.grid = GridAxes{job.grid.X, job.grid.Y, job.grid.Z};
    r.gridTimes.assign(p.TIMES.begin(), p.TIMES.begin() + p.NTIMES);
  }
  // Well names given for a different number of wells are dropped, so that completeLabels fills
  // them in.
  if (!r.labels.wellNames.empty() && r.labels.wellNames.size() != r.wells.size()) r.labels.wellNames.clear();
  completeLabels(r.labels, r.job, r.wells.size());
  Quantity& c = r.quantities.emplace_back();
  c.name = CONCENTRATION;
  c.unit = r.labels.concentrationUnit;
  c.wells.resize(r.wells.size() * r.wellTimes.size());
  c.grid.resize(r.gridTimes.size() * r.nodes());
}

void RunResults::wells(std::int32_t first, std::int32_t count, std::span<const double> values) {
  Results& r = results_;
  const std::size_t n = r.wells.size();
  std::vector<double>& out = r.quantities.front().wells;
  for (std::size_t b = 0; b < static_cast<std::size_t>(count); ++b) {
    // first is 1-based, and values holds n wells per time. With first 3 and count 2, times 2 and 3
    // (counted from 0) are filled.
    const std::size_t t = static_cast<std::size_t>(first - 1) + b;
    for (std::size_t w = 0; w < n; ++w) out[r.wellIndex(w, t)] = values[b * n + w];
  }
}

// n is the 1-based grid time, so its block of nodes values starts at (n - 1) * nodes.
void RunResults::grid(std::int32_t n, std::span<const double> values) {
  const std::size_t nodes = results_.nodes();
  std::copy(
      values.begin(), values.end(),
      results_.quantities.front().grid.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(n - 1) * nodes));
}

}  // namespace plumex::detail
