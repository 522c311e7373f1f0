// Results in memory: the job's own outputs evaluated on the fast path, the
// labels completed for a job, and the choice of what a run's files are read
// from.
#include "plumex/results.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/program_files.hpp"
#include "api/results_access.hpp"
#include "driver/batch_response.hpp"
#include "driver/breakthrough_run.hpp"
#include "driver/validation.hpp"
#include "records/run_stop.hpp"

namespace plumex {
namespace {

// The nodes of one axis as the programs' grid has them: the count in extended
// precision, each coordinate computed from its index and rounded once.
void fillAxis(double min, double max, double d, std::vector<double>& axis) {
  const std::int32_t count = gridCount(min, max, d);
  axis.resize(static_cast<std::size_t>(count));
  // Each coordinate comes from its index, not from a running sum, so rounding does not build up:
  // min 0, d 0.1 and a count of 11 give a last node of 10 * 0.1 = 1.0.
  for (std::int32_t i = 1; i <= count; ++i)
    axis[static_cast<std::size_t>(i - 1)] = min + static_cast<double>(i - 1) * d;
}

// The wells, the curves' times, the grid and its times of a validated job,
// into the storage `into` has.
void shapeOutputs(const ProblemData& p, Results& into) {
  // A NOBS of zero or less gives no wells and no curve times; the curve times are cleared first so
  // that none of an earlier job's remain.
  const std::size_t wells = p.NOBS > 0 ? static_cast<std::size_t>(p.NOBS) : 0;
  into.wells.resize(wells);
  for (std::size_t w = 0; w < wells; ++w) into.wells[w] = Point{p.XOBS[w], p.YOBS[w], p.ZOBS[w]};
  into.wellTimes.clear();
  if (wells > 0) {
    const std::int32_t NOUT = countOutputTimes(p);
    into.wellTimes.resize(static_cast<std::size_t>(NOUT));
    for (std::int32_t k = 1; k <= NOUT; ++k) into.wellTimes[static_cast<std::size_t>(k - 1)] = outputTime(p, k);
  }
  // Without distribution times the grid is emptied too, so the grid and its times are present or
  // absent together.
  if (p.NTIMES > 0) {
    fillAxis(p.XMIN, p.XMAX, p.DX, into.grid.x);
    fillAxis(p.YMIN, p.YMAX, p.DY, into.grid.y);
    fillAxis(p.ZMIN, p.ZMAX, p.DZ, into.grid.z);
    // Only the first NTIMES entries of TIMES are the job's times.
    into.gridTimes.assign(p.TIMES.begin(), p.TIMES.begin() + p.NTIMES);
  } else {
    into.grid.x.clear(), into.grid.y.clear(), into.grid.z.clear();
    into.gridTimes.clear();
  }
}

// The one line of a stop of the programs' readers.
std::string stopText(const records::RunStop& stop) {
  std::string text = stop.message;
  if (text.empty() && stop.ioFailure) text = records::ioErrorReport(*stop.ioFailure);
  // With no carriage return, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\r'));
}

bool recordHolds(const detail::RecordedSet& set, const std::string& name) {
  return std::any_of(set.outputs.begin(), set.outputs.end(),
                     [&](const detail::ProvenanceFile& f) { return f.name == name; });
}

}  // namespace

const Quantity& Results::quantity(std::string_view name) const {
  // A linear search; of two quantities with one name, the first is returned.
  for (const Quantity& q : quantities) {
    if (q.name == name) return q;
  }
  throw std::out_of_range("the results hold no quantity \"" + std::string(name) + "\"");
}

namespace detail {

void completeLabels(JobLabels& labels, const Job& job, std::size_t wells) {
  if (labels.title.empty()) {
    const std::string& t = job.values.TITLE;
    // For a blank or empty title, find_last_not_of gives npos, which plus 1 wraps to 0 and leaves
    // the title empty; "ABC  " keeps "ABC".
    labels.title = utf8Text(std::string_view(t).substr(0, t.find_last_not_of(' ') + 1));
  }
  if (labels.wellNames.empty()) {
    for (std::size_t w = 1; w <= wells; ++w) labels.wellNames.push_back(std::to_string(w));
  }
  // Runs for names the caller gave too, so a list of the wrong length is refused.
  if (labels.wellNames.size() != wells) {
    throw std::invalid_argument("the labels name " + std::to_string(labels.wellNames.size()) + " wells, the job has " +
                                std::to_string(wells));
  }
}

void checkShape(const Results& r) {
  if (r.labels.wellNames.size() != r.wells.size()) {
    throw std::invalid_argument("the labels name " + std::to_string(r.labels.wellNames.size()) +
                                " wells, the results have " + std::to_string(r.wells.size()));
  }
  if (!r.screens.empty() && r.screens.size() != r.wells.size()) {
    throw std::invalid_argument("the results have " + std::to_string(r.screens.size()) + " screens for " +
                                std::to_string(r.wells.size()) + " wells");
  }
  if (r.planeNames.size() != r.planes.size()) {
    throw std::invalid_argument("the results name " + std::to_string(r.planeNames.size()) + " planes, they have " +
                                std::to_string(r.planes.size()));
  }
  for (const Quantity& q : r.quantities) {
    // 2 planes at 3 plane times need 6 discharges; the means must match the discharges in count,
    // so both are full or both are empty.
    const std::size_t planes = r.planes.size() * r.planeTimes.size();
    if ((!q.discharge.empty() && q.discharge.size() != planes) || q.planeMean.size() != q.discharge.size()) {
      throw std::invalid_argument("quantity \"" + q.name + "\" holds " + std::to_string(q.discharge.size()) +
                                  " discharges and " + std::to_string(q.planeMean.size()) + " means, not " +
                                  std::to_string(planes));
    }
  }
  for (const Quantity& q : r.quantities) {
    const std::size_t wells = r.wells.size() * r.wellTimes.size(), grid = r.gridTimes.size() * r.nodes();
    // Each part holds all its values or none: 2 wells at 5 times need 10 values at the wells.
    if ((!q.wells.empty() && q.wells.size() != wells) || (!q.grid.empty() && q.grid.size() != grid)) {
      throw std::invalid_argument("quantity \"" + q.name + "\" holds " + std::to_string(q.wells.size()) +
                                  " values at the wells and " + std::to_string(q.grid.size()) + " on the grid, not " +
                                  std::to_string(wells) + " and " + std::to_string(grid));
    }
  }
}

}  // namespace detail

void evaluate(const Job& job, Workspace& workspace, Results& into) {
  // Validation comes first, so an invalid job throws before anything in `into` changes.
  validate(job);
  into.job = job;
  // The values are computed here rather than read from the programs' printed files, so they are at
  // full precision.
  into.precision = Precision::full;
  shapeOutputs(job.values, into);
  detail::completeLabels(into.labels, job, into.wells.size());
  into.quantities.resize(1);
  Quantity& c = into.quantities.front();
  c.name = detail::CONCENTRATION;
  c.unit = into.labels.concentrationUnit;
  // Sized before the runs, which fill these vectors in place: wells by well times, and grid times
  // by nodes.
  c.wells.resize(into.wells.size() * into.wellTimes.size());
  c.grid.resize(into.gridTimes.size() * into.nodes());
  breakthrough(job, into.wells, into.wellTimes, workspace, c.wells);
  distribution(job, into.grid, into.gridTimes, workspace, c.grid);
}

Results evaluate(const Job& job, JobLabels labels, EvaluationOptions options) {
  Results results;
  // The caller's labels go in first, so completeLabels fills only what they leave empty.
  results.labels = std::move(labels);
  Workspace workspace(options);
  evaluate(job, workspace, results);
  return results;
}

Results readResults(const std::filesystem::path& stem, JobLabels labels) {
  const std::string name = stem.string();
  try {
    const std::optional<detail::RecordedSet> set = detail::checkResultSet(name);
    const std::filesystem::path file = name + ".nc";
    std::error_code ec;
    // The NetCDF file is read only when the record lists it and it is a regular file; with the
    // error code, a failed check counts as no file. That file carries its own labels, so `labels`
    // is not used on this path.
    if (set && recordHolds(*set, file.filename().string()) && std::filesystem::is_regular_file(file, ec)) {
      return readResultsFile(file);
    }
    // Otherwise the programs' files are read; true says the set was checked above.
    return detail::resultsOf(detail::readFinishedJob(name, true), std::move(labels));
  } catch (const records::RunStop& stop) {
    // A refusal of the programs' readers becomes an unusable ResultsError with the first line of
    // its message.
    throw ResultsError(ResultsError::Kind::unusable, stopText(stop));
  }
}

}  // namespace plumex
