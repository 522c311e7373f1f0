/*
 * Evaluates one rank's realisations [first, last) of a Monte Carlo run on several threads and
 * gathers what they add to the results. evaluateRange splits the range into contiguous parts, with
 * one RangeWorker per thread. Each worker walks its part in checkpoint blocks: it takes a saved
 * block or evaluates the block, writes rows into the shared RankResults at the realisation's
 * offset, and folds the block's sums and exceedance counts into its own totals. The workers'
 * totals are then merged in range order. outputsOf, siteOutputsOf and metricCount fix the layout
 * of values, thresholds and metric columns that the workers and metricNames follow.
 */
#include "mc/evaluation.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "metrics/plume_metrics.hpp"
#include "plumex/site.hpp"

namespace plumex::mc {
namespace {

// NaN marks the rows of an invalid realisation, an absent threshold and the unset depth of a
// screened well.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Realisations finished by all threads, and those of them taken from the checkpoint.
struct Counts {
  // Atomic because every thread adds to them. Progress reports the realisations evaluated in this
  // run as all minus restored.
  std::atomic<std::uint64_t> all{0}, restored{0};
};

// One thread's share: realisations [first, last), a job, a workspace and the
// buffers of one evaluation, reused for every realisation.
class RangeWorker {
  const UncertaintyInput& uncertainty_;
  const Outputs& outputs_;
  const BaseValues& base_;
  // Each worker has its own copy, because applyRow writes the realisation's values into it.
  jobs::JobDefinition job_;
  Job derived_;  // the realisation's job, derived in place
  Workspace workspace_;
  // Sized once from outputs and overwritten for every realisation.
  std::vector<double> well_, grid_;

 public:
  RangeWorker(const UncertaintyInput& uncertainty, const jobs::JobDefinition& job, const Outputs& outputs,
              const BaseValues& base)
      : uncertainty_(uncertainty),
        outputs_(outputs),
        base_(base),
        job_(job),
        workspace_(EvaluationOptions{1}),
        well_(outputs.wellValues()),
        grid_(outputs.gridValues()) {}

  // Realisations [first, last) in blocks that start at multiples of
  // `blockSize`, each taken from the checkpoint when it holds it.
  void run(const SampleTable& values, const RealisationChecks& checks, std::uint64_t first, std::uint64_t last,
           RankResults& out, Counts& done, const ProgressCallback& progress, const Checkpoint* checkpoint,
           std::uint64_t blockSize) {
    for (std::uint64_t start = first; start < last;) {
      // A block ends at the next multiple of blockSize or at last. Example: blockSize 100, start
      // 250 and last 1000 give end 300, so saved blocks line up with the realisation numbers
      // whatever the thread split.
      const std::uint64_t end = std::min(last, (start / blockSize + 1) * blockSize);
      std::optional<BlockResult> block;
      if (checkpoint != nullptr) block = checkpoint->load(start, end, wellSums.width(), gridSums.width());
      if (block) {
        // A restored block adds to both counters but makes no progress call; only evaluateBlock
        // calls progress.
        restoreRows(*block, start, end, out);
        done.restored += end - start;
        done.all += end - start;
      } else {
        block = evaluateBlock(values, checks, start, end, out, done, progress);
        if (checkpoint != nullptr) checkpoint->save(start, end, *block);
      }
      // Restored and evaluated blocks both reach the totals through absorb, in block order.
      absorb(*block);
      start = end;
    }
  }

  // Public so that evaluateRange can merge each worker's totals. A width of 2n holds n differences
  // followed by n squares per leaf.
  OrderedSum wellSums{2 * outputs_.wellValues()}, gridSums{2 * outputs_.gridValues()};
  // Counts in 32 bits (realisations are counted so), half the memory traffic of 64.
  std::vector<std::uint32_t> wellExceed = std::vector<std::uint32_t>(outputs_.exceedRows() * outputs_.wellValues());
  std::vector<std::uint32_t> gridExceed = std::vector<std::uint32_t>(outputs_.exceedRows() * outputs_.gridValues());

 private:
  BlockResult evaluateBlock(const SampleTable& values, const RealisationChecks& checks, std::uint64_t first,
                            std::uint64_t last, RankResults& out, Counts& done, const ProgressCallback& progress) {
    // A fresh result per block, so its sums hold only this block's leaves and can be saved on
    // their own.
    BlockResult b{{},
                  {},
                  std::vector<std::uint32_t>(wellExceed.size()),
                  std::vector<std::uint32_t>(gridExceed.size()),
                  OrderedSum(wellSums.width()),
                  OrderedSum(gridSums.width())};
    const std::size_t m = metricCount(outputs_);
    for (std::uint64_t i = first; i < last; ++i) {
      // Rows are addressed by the realisation's offset in the rank's range. Threads write disjoint
      // rows of the shared vectors.
      double* wellRow = out.wellRows.data() + (i - out.first) * well_.size();
      double* metricRow = out.metricRows.data() + (i - out.first) * m;
      // An invalid realisation still takes its place in the ordered sums through addNothing, so
      // the shape of the sums depends only on the realisation numbers.
      if (!checks.valid[i]) {
        std::fill(wellRow, wellRow + well_.size(), kNone);
        std::fill(metricRow, metricRow + m, kNone);
        b.wellSums.addNothing(i);
        b.gridSums.addNothing(i);
      } else {
        evaluate(values, i);
        std::copy(well_.begin(), well_.end(), wellRow);
        metrics(metricRow);
        // The last argument picks per-value thresholds for a site job's wells. The grid always
        // uses the shared thresholds.
        accumulate(well_, base_.wells, b.wellSums.nextLeaf(), b.wellExceed, outputs_.site());
        accumulate(grid_, base_.grid, b.gridSums.nextLeaf(), b.gridExceed, false);
        b.wellSums.addLeaf(i);
        b.gridSums.addLeaf(i);
      }
      const auto finished = ++done.all;
      // Only thread 0's worker has a progress callback, but done counts the realisations of all
      // threads.
      if (progress) progress(finished, finished - done.restored.load());
    }
    // The block's rows are copied back out of the shared rows so that a saved block carries them.
    b.wellRows.assign(out.wellRows.begin() + (first - out.first) * well_.size(),
                      out.wellRows.begin() + (last - out.first) * well_.size());
    b.metricRows.assign(out.metricRows.begin() + (first - out.first) * m,
                        out.metricRows.begin() + (last - out.first) * m);
    return b;
  }

  void restoreRows(const BlockResult& b, std::uint64_t first, std::uint64_t last, RankResults& out) const {
    const std::size_t m = metricCount(outputs_);
    // A saved block whose sizes differ from this run's layout stops the run with status 1 instead
    // of being copied.
    if (b.wellRows.size() != (last - first) * well_.size() || b.metricRows.size() != (last - first) * m ||
        b.wellExceed.size() != wellExceed.size() || b.gridExceed.size() != gridExceed.size())
      throw tooling::Failure(1, "block " + std::to_string(first) + " to " + std::to_string(last) +
                                    " of the checkpoint does not fit this run");
    std::copy(b.wellRows.begin(), b.wellRows.end(), out.wellRows.begin() + (first - out.first) * well_.size());
    std::copy(b.metricRows.begin(), b.metricRows.end(), out.metricRows.begin() + (first - out.first) * m);
  }

  void absorb(BlockResult& b) {
    // Merging block by block, in order, combines the sums in realisation order.
    wellSums.merge(std::move(b.wellSums));
    gridSums.merge(std::move(b.gridSums));
    for (std::size_t k = 0; k < wellExceed.size(); ++k) wellExceed[k] += b.wellExceed[k];
    for (std::size_t k = 0; k < gridExceed.size(); ++k) gridExceed[k] += b.gridExceed[k];
  }

  void evaluate(const SampleTable& values, std::uint64_t i) {
    applyRow(uncertainty_, values, i, job_);
    // A site job is evaluated whole through siteValues. Otherwise the job is derived into
    // derived_, and only the outputs that exist are computed.
    if (outputs_.site()) {
      siteValues(job_, outputs_, well_);
      return;
    }
    job_.deriveInto(derived_);
    if (!well_.empty()) breakthrough(derived_, outputs_.wells, outputs_.times, workspace_, well_);
    if (!grid_.empty()) distribution(derived_, outputs_.grid, outputs_.gridTimes, workspace_, grid_);
  }

  // The leaf of the sums: differences from the base job's values and their
  // squares; an unchanged value adds exactly nothing. A site job's wells
  // have a threshold per value.
  void accumulate(const std::vector<double>& c, const std::vector<double>& base, std::span<double> leaf,
                  std::vector<std::uint32_t>& exceed, bool perValue) const {
    const std::size_t n = c.size();
    for (std::size_t k = 0; k < n; ++k) {
      // Example: c = 3.5 and base 3 give leaf[k] = 0.5 and leaf[n + k] = 0.25.
      const double d = c[k] - base[k];
      leaf[k] = d;
      leaf[n + k] = d * d;
    }
    std::uint32_t* count = exceed.data();
    if (perValue) {
      // siteThresholds is laid out [row][value] like the counts, so both pointers step by n per
      // row. A NaN threshold never counts, because the comparison is false.
      const double* threshold = outputs_.siteThresholds.data();
      for (std::size_t r = 0; r < outputs_.exceedRows(); ++r, count += n, threshold += n)
        for (std::size_t k = 0; k < n; ++k) count[k] += c[k] > threshold[k];
      return;
    }
    for (const double threshold : outputs_.thresholds) {
      for (std::size_t k = 0; k < n; ++k) count[k] += c[k] > threshold;
      count += n;
    }
  }

  // The metrics as `plumex info` states them (metrics/plume_metrics.hpp).
  void metrics(double* row) const {
    if (outputs_.site()) return siteMetrics(row);
    const auto& th = outputs_.thresholds;
    const std::size_t nt = outputs_.times.size();
    // Per well: peak, peak time, then one first time per threshold. After all wells come the plume
    // lengths, one per grid time and threshold, as metricNames names them.
    for (std::size_t w = 0; w < outputs_.wells.size(); ++w) {
      const std::span<const double> c(well_.data() + w * nt, nt);
      // An infinite threshold is never exceeded, so this call serves only for the peak and its
      // time.
      const plumex::metrics::WellMetrics peak = plumex::metrics::wellMetrics(outputs_.times, c, INFINITY);
      *row++ = peak.peak;
      *row++ = peak.peakTime;
      for (const double t : th) *row++ = plumex::metrics::wellMetrics(outputs_.times, c, t).firstAbove;
    }
    // Layout [time][z][y][x]. Only the length is kept, so the cells' size
    // (for the area) is left 0.
    const auto& g = outputs_.grid;
    const std::size_t nodes = outputs_.nodes();
    for (std::size_t t = 0; t < outputs_.gridTimes.size(); ++t) {
      const plumex::metrics::GridValues grid{g.x, g.y, g.z,
                                             0,   0,   std::span<const double>(grid_).subspan(t * nodes, nodes)};
      for (const double threshold : th) *row++ = plumex::metrics::plumeMetrics(grid, threshold).length;
    }
  }

  // A curve's peak, its time and the first times above `thresholds` (NaN
  // for a threshold that is NaN: none).
  double* curveMetrics(const double* values, std::span<const double> thresholds, double* row) const {
    const std::span<const double> c(values, outputs_.times.size());
    const plumex::metrics::WellMetrics peak = plumex::metrics::wellMetrics(outputs_.times, c, INFINITY);
    *row++ = peak.peak;
    *row++ = peak.peakTime;
    for (const double t : thresholds)
      *row++ = std::isnan(t) ? kNone : plumex::metrics::wellMetrics(outputs_.times, c, t).firstAbove;
    return row;
  }

  void siteMetrics(double* row) const {
    const Outputs& o = outputs_;
    const std::size_t nt = o.times.size(), ns = o.species.size(), rows = o.concentrationRows;
    for (std::size_t s = 0; s < ns; ++s) {
      // rowThresholds is laid out [species][row], so species s's rows start at s * rows.
      const std::span<const double> own(o.rowThresholds.data() + s * rows, rows);
      // well_ holds [species][well][time] for the wells, then, from pointValues() on,
      // [species][plane][time] for the discharge, in the order siteValues copies them.
      for (std::size_t w = 0; w < o.wells.size(); ++w)
        row = curveMetrics(well_.data() + (s * o.wells.size() + w) * nt, own, row);
    }
    // A span over the single discharge threshold. Its length, exceedRows() minus the concentration
    // rows, is the number of discharge rows, so with none no first-above column is written.
    const std::span<const double> discharge(&o.dischargeThreshold, o.exceedRows() - rows);
    for (std::size_t s = 0; s < ns; ++s)
      for (std::size_t k = 0; k < o.planes.size(); ++k)
        row = curveMetrics(well_.data() + o.pointValues() + (s * o.planes.size() + k) * nt, discharge, row);
  }
};

}  // namespace

namespace {

// Each value's threshold of each row (Outputs::siteThresholds).
void fillSiteThresholds(Outputs& o) {
  // Example: 2 wells and 3 times give perSpecies 6, so value v = 7 belongs to species 1, and row r
  // takes rowThresholds[1 * rows + r].
  const std::size_t all = o.wellValues(), points = o.pointValues(), rows = o.concentrationRows;
  const std::size_t perSpecies = o.wells.size() * o.times.size();
  // Everything starts as NaN, so discharge values in concentration rows and point values in the
  // discharge row are never counted.
  o.siteThresholds.assign(o.exceedRows() * all, kNone);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t v = 0; v < points; ++v) o.siteThresholds[r * all + v] = o.rowThresholds[v / perSpecies * rows + r];
  if (o.exceedRows() > rows)
    std::fill(o.siteThresholds.begin() + static_cast<std::ptrdiff_t>(rows * all + points), o.siteThresholds.end(),
              o.dischargeThreshold);
}

Outputs siteOutputsOf(const jobs::JobDefinition& job, const std::vector<double>& thresholds, double discharge) {
  const SiteJob site = job.siteJob();
  Outputs o;
  for (const Species& s : site.species) o.species.push_back(s.name);
  o.namedSpecies = !o.species.empty();
  if (o.species.empty()) o.species.push_back("concentration");
  for (const SiteWell& w : site.wells) {
    // A screened well keeps only x and y. Its depth is NaN, and the screen is kept alongside.
    o.wells.push_back(w.screen ? Point{w.at.x, w.at.y, kNone} : w.at);
    o.wellNames.push_back(w.name);
    // screens is made only once some well has a screen, with NaN for the wells that have none.
    if (w.screen && o.screens.empty()) o.screens.assign(site.wells.size(), Screen{kNone, kNone});
  }
  for (std::size_t w = 0; w < site.wells.size(); ++w)
    if (site.wells[w].screen) o.screens[w] = *site.wells[w].screen;
  o.times = site.times;
  for (const ControlPlane& plane : site.planes) {
    o.planeNames.push_back(plane.name);
    o.planes.push_back(plane.window);
  }
  o.thresholds = thresholds;
  // The file's thresholds hold for every species; without them, each species' standard.
  std::vector<double> standards = job.standards();
  // A missing standard becomes NaN, which counts nothing and gives NaN first times.
  standards.resize(o.species.size(), kNone);
  const bool anyStandard = std::any_of(standards.begin(), standards.end(), [](double x) { return !std::isnan(x); });
  for (std::size_t k = 0; k < thresholds.size(); ++k) o.rowNames.push_back(std::to_string(k + 1));
  // Without file thresholds, a single "standard" row is added, and only if some species has a
  // standard.
  if (thresholds.empty() && anyStandard) o.rowNames.push_back("standard");
  o.concentrationRows = o.rowNames.size();
  // Example: thresholds {1, 5} and 2 species give rowThresholds {1, 5, 1, 5}.
  for (std::size_t s = 0; s < o.species.size(); ++s)
    for (std::size_t r = 0; r < o.concentrationRows; ++r)
      o.rowThresholds.push_back(thresholds.empty() ? standards[s] : thresholds[r]);
  // A discharge row needs both a threshold and at least one control plane.
  if (!std::isnan(discharge) && !o.planes.empty()) {
    o.rowNames.push_back("discharge");
    o.dischargeThreshold = discharge;
  }
  fillSiteThresholds(o);
  return o;
}

}  // namespace

void siteValues(const jobs::JobDefinition& job, const Outputs& outputs, std::vector<double>& into) {
  SiteJob site = job.siteJob();
  // The grid outputs are cleared, so only the wells and the discharge are evaluated.
  site.grid = GridAxes{};
  site.gridTimes.clear();
  // One thread per evaluation: the realisations are the threads' work.
  const Results r = evaluate(site, EvaluationOptions{1});
  into.resize(outputs.wellValues());
  auto at = into.begin();
  // All species' well values come first, then all species' discharge.
  for (const Quantity& q : r.quantities) at = std::copy(q.wells.begin(), q.wells.end(), at);
  for (const Quantity& q : r.quantities) at = std::copy(q.discharge.begin(), q.discharge.end(), at);
}

Outputs outputsOf(const Job& base, const jobs::JobDefinition& job, const std::vector<double>& thresholds,
                  double discharge) {
  if (job.isSiteJob()) return siteOutputsOf(job, thresholds, discharge);
  Outputs o;
  const ProblemData& d = base.values;
  if (d.NOBS > 0) {
    for (std::int32_t w = 0; w < d.NOBS; ++w) o.wells.push_back({d.XOBS[w], d.YOBS[w], d.ZOBS[w]});
    o.times = jobOutputTimes(base);
    o.wellNames = job.wellNames();
    o.wellNames.resize(o.wells.size());
  }
  if (d.NTIMES > 0) {
    o.grid = jobGrid(base);
    o.gridTimes.assign(d.TIMES.begin(), d.TIMES.begin() + d.NTIMES);
  }
  o.thresholds = thresholds;
  return o;
}

std::size_t metricCount(const Outputs& o) {
  // Example: 1 species, 2 wells, 3 planes, 1 concentration row and a discharge row give 2 * 3 + 3
  // * 3 = 15.
  if (o.site())
    return o.species.size() *
           (o.wells.size() * (2 + o.concentrationRows) + o.planes.size() * (2 + o.exceedRows() - o.concentrationRows));
  return o.wells.size() * (2 + o.thresholds.size()) + o.gridTimes.size() * o.thresholds.size();
}

BaseValues baseValues(const Job& base, const jobs::JobDefinition& job, const Outputs& outputs) {
  BaseValues v;
  if (outputs.site()) {
    siteValues(job, outputs, v.wells);
    return v;
  }
  if (outputs.wellValues() > 0) v.wells = breakthrough(base, outputs.wells, outputs.times);
  if (outputs.gridValues() > 0) v.grid = distribution(base, outputs.grid, outputs.gridTimes);
  return v;
}

RankResults evaluateRange(const UncertaintyInput& uncertainty, const jobs::JobDefinition& job,
                          const SampleTable& values, const RealisationChecks& checks, const Outputs& outputs,
                          const BaseValues& baseline, std::uint64_t first, std::uint64_t last, int threads,
                          const ProgressCallback& progress, const Checkpoint* checkpoint) {
  RankResults out;
  out.first = first;
  out.last = last;
  const std::uint64_t n = last - first;
  out.wellRows.resize(n * outputs.wellValues());
  out.metricRows.resize(n * metricCount(outputs));
  // Threads take contiguous parts of the range; with a checkpoint, whole blocks.
  const std::uint64_t blockSize = checkpoint != nullptr ? Checkpoint::blockSize(uncertainty.realisations) : n + 1;
  // Example: first 250, last 1000 and blockSize 100 give firstBlock 2 and blocks 10 - 2 = 8.
  const std::uint64_t firstBlock = first / blockSize, blocks = n == 0 ? 0 : (last - 1) / blockSize + 1 - firstBlock;
  // At least one thread, and no more threads than blocks (or realisations), so the edges strictly
  // increase and no part is empty.
  const std::uint64_t t = std::clamp<std::uint64_t>(threads, 1, std::max<std::uint64_t>(checkpoint ? blocks : n, 1));
  auto edge = [&](std::uint64_t k) {
    if (checkpoint == nullptr) return first + n * k / t;
    // Edges fall on block boundaries, clamped to the range. Example: 8 blocks from block 2 and 3
    // threads give edges 250, 400, 700 and 1000.
    return std::clamp((firstBlock + blocks * k / t) * blockSize, first, last);
  };
  std::vector<RangeWorker> workers;
  workers.reserve(t);
  for (std::uint64_t k = 0; k < t; ++k) workers.emplace_back(uncertainty, job, outputs, baseline);
  Counts done;
  std::vector<std::thread> pool;
  std::exception_ptr failure;
  std::mutex failureMutex;
  for (std::uint64_t k = 0; k < t; ++k)
    pool.emplace_back([&, k] {
      // Only the first exception is kept, and it is rethrown after every thread has joined, so no
      // thread outlives the shared state.
      try {
        workers[k].run(values, checks, edge(k), edge(k + 1), out, done, k == 0 ? progress : ProgressCallback(),
                       checkpoint, checkpoint != nullptr ? blockSize : n + 1);
      } catch (...) {
        std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
    });
  for (auto& th : pool) th.join();
  if (failure) std::rethrow_exception(failure);

  // The threads' partial results in the order of their ranges.
  out.wellSums = OrderedSum(2 * outputs.wellValues());
  out.gridSums = OrderedSum(2 * outputs.gridValues());
  out.wellExceed.assign(outputs.exceedRows() * outputs.wellValues(), 0);
  out.gridExceed.assign(outputs.exceedRows() * outputs.gridValues(), 0);
  // Workers hold consecutive ranges, so merging them in vector order combines the sums in
  // realisation order.
  for (auto& w : workers) {
    out.wellSums.merge(std::move(w.wellSums));
    out.gridSums.merge(std::move(w.gridSums));
    for (std::size_t k = 0; k < out.wellExceed.size(); ++k) out.wellExceed[k] += w.wellExceed[k];
    for (std::size_t k = 0; k < out.gridExceed.size(); ++k) out.gridExceed[k] += w.gridExceed[k];
  }
  return out;
}

}  // namespace plumex::mc

namespace plumex::mc {

std::vector<std::string> metricNames(const Outputs& o) {
  // Names follow the column order of metrics and siteMetrics, one name per column counted by
  // metricCount.
  std::vector<std::string> names;
  if (o.site()) {
    for (const auto& species : o.species)
      for (const auto& well : o.wellNames) {
        names.push_back("peak:" + species + ":" + well);
        names.push_back("peak_time:" + species + ":" + well);
        for (std::size_t r = 0; r < o.concentrationRows; ++r)
          names.push_back("first_above_" + o.rowNames[r] + ":" + species + ":" + well);
      }
    for (const auto& species : o.species)
      for (const auto& plane : o.planeNames) {
        names.push_back("peak_discharge:" + species + ":" + plane);
        names.push_back("peak_discharge_time:" + species + ":" + plane);
        if (o.exceedRows() > o.concentrationRows) names.push_back("first_above_discharge:" + species + ":" + plane);
      }
    return names;
  }
  for (const auto& well : o.wellNames) {
    names.push_back("peak:" + well);
    names.push_back("peak_time:" + well);
    for (std::size_t k = 1; k <= o.thresholds.size(); ++k)
      names.push_back("first_above_" + std::to_string(k) + ":" + well);
  }
  for (const double t : o.gridTimes) {
    char time[40];
    // %.17g writes the grid time with enough digits to tell any two doubles apart.
    std::snprintf(time, sizeof time, "%.17g", t);
    for (std::size_t k = 1; k <= o.thresholds.size(); ++k)
      names.push_back("plume_length_" + std::to_string(k) + ":t=" + time);
  }
  return names;
}

}  // namespace plumex::mc
