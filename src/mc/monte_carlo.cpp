/*
 * Runs the Monte Carlo command, with every rank taking the same steps. Each rank reads and checks
 * the job and the uncertainty file, then draws and checks every realisation alike. Each rank then
 * evaluates only its own contiguous block of realisations. Results are then combined: percentiles
 * by selection across ranks, exceedance counts summed, partial sums merged in rank order on rank
 * 0, and per-realisation rows gathered to rank 0. Only rank 0 fills the RunRecord, writes the
 * results folder, prints the summary and time, and adds figures. The collective steps must run in
 * the same order on every rank, because each send is paired with a receive.
 */
#include "mc/monte_carlo.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "mc/between_ranks.hpp"
#include "mc/evaluation.hpp"
#include "mc/figures.hpp"
#include "mc/result_files.hpp"
#include "mc/results_folder.hpp"
#include "mc/run_estimate.hpp"
#include "tooling/failure.hpp"
#include "tooling/progress_line.hpp"
#include "tooling/threads.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::mc {
namespace {

using Clock = std::chrono::steady_clock;

// The thread count per process comes from the option and the number of ranks sharing the machine,
// so ranks started together split its processors.
int threadCount(const McOptions& options, const Communicator& comm) {
  return tooling::threadsPerProcess(options.threads, comm.size());
}

// Realisations [first, last) of `rank`: contiguous blocks, in rank order.
std::pair<std::uint64_t, std::uint64_t> blockOf(std::uint64_t n, int rank, int ranks) {
  // Blocks cover [0, n) with no gap or overlap, and sizes differ by at most one. Example for n =
  // 10 and 3 ranks: rank 0 gets [0, 3), rank 1 gets [3, 6), rank 2 gets [6, 10).
  return {n * rank / ranks, n * (rank + 1) / ranks};
}

// Everything every rank knows before the evaluation: read, checked and drawn
// alike on each of them.
struct Prepared {
  UncertaintyInput uncertainty;
  // Optional because the job can be loaded only after its text is read into `uncertainty`.
  std::optional<jobs::JobDefinition> job;
  Job base;
  Outputs outputs;
  SampleTable values;
  RealisationChecks checks;
  // Realisations minus invalid ones. It stays 0 until drawAndCheck runs, and every statistic
  // divides by it.
  std::uint64_t evaluated = 0;
  // Set only when the outputs are a site's and the site job lists grid times.
  bool gridLeftOut = false;  // a site job's grid, which mc does not sample
};

// The files, each read once, and the job and its outputs checked: what costs
// little whatever the number of realisations.
Prepared readInputs(const McOptions& options) {
  Prepared p;
  p.uncertainty = readUncertaintyHeader(options.file);
  // The job text must be read before loadJob, which parses it for program 0.
  p.uncertainty.jobText = readJobFile(p.uncertainty);
  p.job.emplace(loadJob(p.uncertainty));
  // The uncertainty file is read in full only now, because its quantities are converted to the
  // units of the loaded job.
  p.uncertainty = readUncertaintyFile(p.uncertainty, unitsOracle(*p.job));
  p.base = p.job->derive();
  // The unperturbed job must pass its own checks before any realisation is considered.
  if (const auto failure = failedCheck(p.base); !failure.empty())
    throw tooling::Failure(1, p.uncertainty.job.filename().string() + ": the job itself fails a check: " + failure);
  if (p.job->isSiteJob())
    if (const auto failure = failedSiteCheck(*p.job); !failure.empty())
      throw tooling::Failure(1, p.uncertainty.job.filename().string() + ": the job itself fails a check: " + failure);
  p.outputs = outputsOf(p.base, *p.job, p.uncertainty.thresholds, p.uncertainty.dischargeThreshold);
  p.gridLeftOut = p.outputs.site() && !p.job->siteJob().gridTimes.empty();
  // With no well values and no grid values, no statistic could be formed, so the run is refused
  // before any drawing.
  if (p.outputs.wellValues() == 0 && p.outputs.gridValues() == 0)
    throw tooling::Failure(
        1, p.uncertainty.job.filename().string() +
               (p.outputs.site() ? ": the job has no wells and no control planes at output times: "
                                   "nothing to take statistics of"
                                 : ": the job has no wells and no grid: nothing to take statistics of"));
  // Probes each parameter's distribution ends on the job, refusing values the job rejects or that
  // move its outputs.
  checkSupports(p.uncertainty, *p.job);
  return p;
}

// Every realisation drawn and checked.
void drawAndCheck(Prepared& p, int threads) {
  p.values = realisedValues(p.uncertainty, *p.job);
  p.checks = checkRealisations(p.uncertainty, *p.job, p.values, threads);
  // Any invalid realisation refuses the run unless the file asks to skip invalid ones.
  if (p.checks.invalidCount > 0 && !p.uncertainty.skipInvalid)
    throw tooling::Failure(1, refusalOf(p.uncertainty, p.checks));
  // Example: 1000 realisations with 3 invalid and skipping on gives 997 evaluated.
  p.evaluated = p.uncertainty.realisations - p.checks.invalidCount;
  // Even with skipping, a run in which every realisation is invalid is refused.
  if (p.evaluated == 0) throw tooling::Failure(1, refusalOf(p.uncertainty, p.checks));
}

// The shape is built from the inputs alone, so the run estimate can be shown before the costly
// drawing.
RunShape shapeOf(const McOptions& options, const Prepared& p, int threads, int ranks) {
  RunShape s;
  s.realisations = p.uncertainty.realisations;
  s.parameters = p.uncertainty.parameters.size();
  s.shownValues = shownValueCount(p.uncertainty, p.job->program(), p.job->isSiteJob());
  s.wellValues = p.outputs.wellValues();
  s.gridValues = p.outputs.gridValues();
  s.metrics = metricCount(p.outputs);
  s.thresholds = p.outputs.exceedRows();
  s.threads = threads;
  s.ranks = ranks;
  s.keepRealisations = options.keepRealisations;
  return s;
}

// Progress on standard error: realisations done, rate and time left. Made
// when the evaluation starts: the rate is that of the evaluation alone. Rank 0
// shows what all ranks did, each rank doing as much as it.
class RunProgress {
 public:
  // start_ is taken at construction, so the rate excludes reading and drawing.
  RunProgress(bool shown, std::uint64_t total, int ranks, std::ostream& err)
      : line_(err, shown), total_(total), ranks_(ranks), start_(Clock::now()) {}

  void update(std::uint64_t doneHere, std::uint64_t evaluatedHere) {
    line_.update([&] {
      // Rank 0 counts only its own work, multiplied by the rank count and capped at the total.
      // Example: total 1000 on 4 ranks with 100 done here shows 400.
      const std::uint64_t done = std::min<std::uint64_t>(total_, doneHere * ranks_);
      // The evaluated count is estimated the same way and never exceeds the done count.
      const std::uint64_t evaluated = std::min<std::uint64_t>(done, evaluatedHere * ranks_);
      return progressText(done, total_, evaluated, std::chrono::duration<double>(Clock::now() - start_).count());
    });
  }
  void clear() { line_.clear(); }

 private:
  tooling::ProgressLine line_;
  std::uint64_t total_;
  int ranks_;
  Clock::time_point start_;
};

// Only rank 0 shows progress; tooling decides for the automatic setting.
bool progressShown(const McOptions& options, const Communicator& comm) {
  return comm.rank() == 0 && tooling::progressShown(options.progress == McOptions::Progress::always,
                                                    options.progress == McOptions::Progress::never);
}

// Rank 0 receives the rows [first, last) of every other rank into `all`.
void gatherRows(Communicator& comm, std::uint64_t n, std::size_t width, const std::vector<double>& mine,
                std::vector<double>& all) {
  // Every other rank sends its whole block and leaves `all` untouched.
  if (comm.rank() != 0) {
    comm.send(0, mine);
    return;
  }
  all.assign(n * width, 0.0);
  // Rank 0's own block starts at row 0, so it goes to the front.
  std::copy(mine.begin(), mine.end(), all.begin());
  for (int r = 1; r < comm.size(); ++r) {
    const auto [first, last] = blockOf(n, r, comm.size());
    // Each rank's rows land at first * width. Example: width 3 with n = 10 on 3 ranks puts rank
    // 1's rows [3, 6) at elements [9, 18). Receives follow rank order, matching each rank's single
    // send.
    comm.receive(r, std::span<double>(all.data() + first * width, (last - first) * width));
  }
}

// Rank 0 merges the partial sums of every rank, in rank order.
std::vector<double> gatherSums(Communicator& comm, OrderedSum& mine) {
  if (comm.rank() != 0) {
    const auto message = mine.pack();
    // The length goes first, as one double, so rank 0 can size its buffer before the message
    // arrives.
    const double size = static_cast<double>(message.size());
    comm.send(0, std::span<const double>(&size, 1));
    comm.send(0, message);
    return {};
  }
  for (int r = 1; r < comm.size(); ++r) {
    double size = 0;
    comm.receive(r, std::span<double>(&size, 1));
    std::vector<double> message(static_cast<std::size_t>(size));
    comm.receive(r, message);
    // Merging in rank order keeps the total the same whatever the number of ranks. Only rank 0's
    // `mine` changes, and the other ranks get an empty vector.
    mine.merge(OrderedSum::unpack(mine.width(), message));
  }
  return mine.total();
}

// Well statistics: percentiles by selection over all ranks, exceedance counts
// summed over all ranks, mean and sd on rank 0.
ValueStatistics wellStatistics(Communicator& comm, const Prepared& p, RankResults& r, const BaseValues& base) {
  const std::size_t q = p.outputs.wellValues();
  std::vector<std::vector<double>> local(q);
  const std::uint64_t rows = r.last - r.first;
  // Only valid realisations enter, giving one column per well value holding this rank's values.
  for (std::uint64_t i = 0; i < rows; ++i)
    if (p.checks.valid[r.first + i])
      for (std::size_t k = 0; k < q; ++k) local[k].push_back(r.wellRows[i * q + k]);
  // Columns are sorted here because the percentile selection across ranks works on sorted local
  // values and the global evaluated count.
  for (auto& v : local) std::sort(v.begin(), v.end());
  ValueStatistics s;
  s.percentiles = percentilesAcrossRanks(local, p.evaluated, kPercents, comm);
  // The counts are summed in place, so every rank ends with the totals and divides them by the
  // evaluated count.
  comm.sumOverRanks(r.wellExceed);
  for (const auto count : r.wellExceed)
    s.exceed.push_back(static_cast<double>(count) / static_cast<double>(p.evaluated));
  const auto sums = gatherSums(comm, r.wellSums);
  // Mean and sd are taken on rank 0 only, because gatherSums returns empty sums elsewhere.
  if (comm.rank() == 0) meanAndSd(base.wells, sums, p.evaluated, s.mean, s.sd);
  return s;
}

ValueStatistics gridStatistics(Communicator& comm, const Prepared& p, RankResults& r, const BaseValues& base) {
  // Grid statistics have no percentiles: only exceedance fractions, mean and sd.
  ValueStatistics s;
  comm.sumOverRanks(r.gridExceed);
  for (const auto count : r.gridExceed)
    s.exceed.push_back(static_cast<double>(count) / static_cast<double>(p.evaluated));
  const auto sums = gatherSums(comm, r.gridSums);
  if (comm.rank() == 0) meanAndSd(base.grid, sums, p.evaluated, s.mean, s.sd);
  return s;
}

std::string unitsText(const jobs::JobDefinition& job) {
  const auto& u = job.units();
  // An empty length unit yields no units text at all.
  if (u.length.empty()) return "";
  return "length " + u.length + ", time " + u.time + ", concentration " + u.concentration;
}

std::filesystem::path resultsFolderOf(const McOptions& options) {
  return options.out.empty() ? resultsFolderFor(options.file) : options.out;
}

// A site job's tables: the wells' and the control planes' statistics per
// species, and with --keep-realisations every realisation's values of each.
void writeSiteTables(ResultsFolder& folder, const McOptions& options, const Prepared& p, const RunRecord& record,
                     const ValueStatistics& wells, const std::vector<double>& allWells) {
  const Outputs& o = p.outputs;
  if (!o.wells.empty() && !o.times.empty()) folder.write("wells.csv", siteWellsCsv(record, wells));
  if (!o.planes.empty() && !o.times.empty()) folder.write("planes.csv", planesCsv(record, wells));
  if (!options.keepRealisations) return;
  // Each row of allWells holds `all` values: the first `points` belong to the wells and the rest
  // to the control planes.
  const std::size_t all = o.wellValues(), points = o.pointValues(), n = p.uncertainty.realisations;
  // Copies columns [from, from + size) of each of the n rows into one block. Example: all = 10 and
  // points = 6 give wells columns 0..5 and planes columns 6..9 per realisation.
  const auto part = [&](std::size_t from, std::size_t size) {
    std::vector<double> values;
    values.reserve(n * size);
    for (std::size_t i = 0; i < n; ++i) {
      const auto row = allWells.begin() + static_cast<std::ptrdiff_t>(i * all + from);
      values.insert(values.end(), row, row + static_cast<std::ptrdiff_t>(size));
    }
    return values;
  };
  if (points > 0)
    folder.write("wells_realisations.npy",
                 npyFile(part(0, points), {n, o.species.size(), o.wells.size(), o.times.size()}));
  if (all > points)
    folder.write("planes_realisations.npy",
                 npyFile(part(points, all - points), {n, o.species.size(), o.planes.size(), o.times.size()}));
}

// The files of numbers, put in place whole.
void writeResults(const McOptions& options, const Prepared& p, const RunRecord& record, const ValueStatistics& wells,
                  const ValueStatistics& grid, const std::vector<double>& allWells, const BaseValues& base,
                  const SensitivityTable& sensitivity, const std::string& summary) {
  // Every file is written into the folder first; commit comes last, after all the files.
  ResultsFolder folder(resultsFolderOf(options));
  folder.write("samples.csv", samplesCsv(record));
  if (p.outputs.site()) {
    // A site job's tables are written even when it has no wells, since it may have planes.
    writeSiteTables(folder, options, p, record, wells, allWells);
  } else if (p.outputs.wellValues() > 0) {
    folder.write("wells.csv", wellsCsv(record, wells));
    if (options.keepRealisations)
      folder.write("wells_realisations.npy",
                   npyFile(allWells, {p.uncertainty.realisations, p.outputs.wells.size(), p.outputs.times.size()}));
  }
  folder.write("metrics.csv", metricsCsv(record));
  folder.write("sensitivity.csv", sensitivityCsv(sensitivity));
  folder.write("summary.txt", summary);
  if (p.outputs.gridValues() > 0) writeGridStatistics(folder, p.outputs, grid, base.grid);
  folder.commit();
}

// The figures, drawn into the results folder once its numbers are in place,
// each written whole; they go in place only when every one is complete, so a
// figure that cannot be drawn leaves the numbers as they are and no figure.
void addFigures(const McOptions& options, const Prepared& p, const ValueStatistics& wells, const ValueStatistics& grid,
                const BaseValues& base, const SensitivityTable& sensitivity) {
  // Figures are skipped when turned off or when the build has no figure support.
  if (!options.drawFigures || !figuresAvailable()) return;
  FigureInput figures{&p.outputs,
                      &wells,
                      &grid,
                      &sensitivity,
                      base.wells,
                      p.uncertainty.thresholdTexts,
                      (p.base.values.Z1 + p.base.values.Z2) / 2,
                      p.job->units().concentration,
                      p.job->units().time,
                      p.outputs.site() ? p.job->dischargeUnit() : std::string(),
                      p.evaluated,
                      resultsFolderOf(options),
                      &*p.job,
                      p.base.values.WIDTH,
                      options.figures};
  const std::filesystem::path folder = resultsFolderOf(options);
  std::vector<std::unique_ptr<tooling::WholeFile>> files;
  try {
    drawFigures(
        [&](const std::string& name) {
          // Each requested figure name gets a WholeFile. drawFigures draws into the path returned,
          // not into the target.
          files.push_back(std::make_unique<tooling::WholeFile>(folder / name, tooling::contentOfName(name)));
          return files.back()->path();
        },
        figures);
    for (const auto& file : files)
      tooling::checkContent(file->path(), tooling::contentOfName(file->target().filename()), file->target());
    for (const auto& file : files) file->commit();
  } catch (const tooling::Failure& e) {
    // A folder path ending in a separator has no filename; its parent is shown instead.
    const std::filesystem::path shown = folder.has_filename() ? folder : folder.parent_path();
    // The status is kept; the message adds that the committed numbers stand without figures.
    throw tooling::Failure(e.status(),
                           std::string(e.what()) + "; the results without figures are in " + shown.string());
  }
}

// Rank 0 makes the folder (or finds it of this input) before the others open it.
std::unique_ptr<Checkpoint> openCheckpoint(const McOptions& options, const UncertaintyInput& uncertainty,
                                           Communicator& comm) {
  // Every rank gets the same options, so all return here together and none waits on the broadcast.
  if (options.checkpoint.empty()) return nullptr;
  const std::string fingerprint = runFingerprint(uncertainty);
  std::unique_ptr<Checkpoint> checkpoint;
  double status = 0;
  std::exception_ptr refusal;
  if (comm.rank() == 0) {
    try {
      checkpoint = std::make_unique<Checkpoint>(options.checkpoint, fingerprint);
    } catch (const tooling::Failure& e) {
      refusal = std::current_exception();
      status = e.status();
    }
  }
  // The broadcast tells every rank whether rank 0 could open the checkpoint; a status of 0 means
  // it could.
  comm.broadcast(std::span<double>(&status, 1));
  // Rank 0 rethrows its own failure with its message; the other ranks throw with the same status.
  if (refusal) std::rethrow_exception(refusal);
  if (status != 0) throw tooling::Failure(static_cast<int>(status), "the checkpoint was refused on rank 0");
  // Other ranks open the checkpoint only after rank 0 has made or found it.
  if (comm.rank() != 0) checkpoint = std::make_unique<Checkpoint>(options.checkpoint, fingerprint);
  return checkpoint;
}

void run(const McOptions& options, Communicator& comm) {
  const auto start = Clock::now();
  // A results folder that may not be replaced is refused before anything is read.
  checkResultsFolder(resultsFolderOf(options));
  // The thread count is settled before reading, because checking realisations already uses
  // threads.
  const int threads = threadCount(options, comm);
  Prepared p = readInputs(options);
  // The shape uses the inputs only, so a large run's estimate is printed before the costly
  // drawing.
  const RunShape shape = shapeOf(options, p, threads, comm.size());
  if (p.gridLeftOut && comm.rank() == 0)
    *options.errors << "plumex: warning: " << p.uncertainty.job.filename().string()
                    << ": the statistics of a site job are taken at its wells and control planes; its grid "
                       "([distribution]) is left out"
                    << std::endl;
  if (const RunEstimate estimate = estimateRun(shape); isLargeRun(estimate) && !options.quiet && comm.rank() == 0)
    *options.errors << estimateText(shape, estimate) << std::endl;
  // Drawing is deterministic, so every rank gets the same table and validity flags without
  // exchanging them.
  drawAndCheck(p, threads);
  const auto [first, last] = blockOf(p.uncertainty.realisations, comm.rank(), comm.size());
  const BaseValues base = baseValues(p.base, *p.job, p.outputs);
  const auto checkpoint = openCheckpoint(options, p.uncertainty, comm);
  // Made after drawing, so the shown rate is that of the evaluation alone.
  RunProgress progress(progressShown(options, comm), p.uncertainty.realisations, comm.size(), *options.errors);
  RankResults r = evaluateRange(
      p.uncertainty, *p.job, p.values, p.checks, p.outputs, base, first, last, threads,
      [&](std::uint64_t done, std::uint64_t evaluated) { progress.update(done, evaluated); }, checkpoint.get());
  progress.clear();
  if (checkpoint)
    if (const std::string note = checkpoint->rejectionNote(); !note.empty())
      *options.errors << "plumex: warning: " << note << std::endl;
  // Both statistics contain collective calls, so every rank must run them in this order.
  const ValueStatistics wells = wellStatistics(comm, p, r, base);
  const ValueStatistics grid = gridStatistics(comm, p, r, base);
  RunRecord record;
  std::vector<double> allWells;
  // Metric rows are always gathered. Well rows are gathered only when realisations are kept, since
  // they may be large.
  gatherRows(comm, p.uncertainty.realisations, metricCount(p.outputs), r.metricRows, record.metrics);
  if (options.keepRealisations)
    gatherRows(comm, p.uncertainty.realisations, p.outputs.wellValues(), r.wellRows, allWells);
  // The other ranks are done once they have sent their parts.
  if (comm.rank() != 0) return;

  // The record points into `p`, which outlives every use of it below.
  record.uncertainty = &p.uncertainty;
  record.outputs = &p.outputs;
  record.values = &p.values;
  record.checks = &p.checks;
  record.evaluated = p.evaluated;
  record.baseWells = base.wells;
  record.units = unitsText(*p.job);
  record.concentrationUnit = p.job->units().concentration;
  record.clock = jobs::JobClock::of(p.job->labels());
  // The discharge unit is set only when a site job has control planes.
  if (p.outputs.site() && !p.outputs.planes.empty()) record.dischargeUnit = p.job->dischargeUnit();
  const std::string summary = summaryText(record, wells);
  const SensitivityTable sensitivity = sensitivityTable(record);
  writeResults(options, p, record, wells, grid, allWells, base, sensitivity, summary);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!options.quiet) {
    char line[160];
    // The 1e-9 floor avoids a division by zero. Example: 2000 realisations in 4 s show 500
    // realisations/s.
    std::snprintf(line, sizeof line, "time taken: %.3g s (%.4g realisations/s on %d process%s of %d thread%s)\n",
                  seconds, p.uncertainty.realisations / std::max(seconds, 1e-9), comm.size(),
                  comm.size() > 1 ? "es" : "", threads, threads > 1 ? "s" : "");
    *options.console << summary << line << std::flush;
  }
  // Figures come after the numbers are committed and printed, so a figure failure leaves them in
  // place.
  addFigures(options, p, wells, grid, base, sensitivity);
}

}  // namespace

#ifndef PLUMEX_WITH_FIGURES
// Without figure support, no figure is drawn and addFigures returns early.
bool figuresAvailable() { return false; }
std::vector<std::string> drawFigures(const std::filesystem::path&, const FigureInput&) { return {}; }
#endif

void runMonteCarlo(const McOptions& options) {
  // Every rank runs the same steps; a failure goes to the command, which says
  // it once (or ends every rank when one rank alone meets it).
  const std::unique_ptr<Communicator> comm = startCommunicator();
  run(options, *comm);
}

}  // namespace plumex::mc
