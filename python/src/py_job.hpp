// PyJob: what a Python plumex.Job holds: the job, its own workspace (so that
// repeated evaluations do not allocate again) and the storage the evaluations'
// points and axes are copied into. Evaluations run without the GIL; a lock per
// job keeps two Python threads from sharing its workspace at once and from
// changing the job while it is evaluated.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fields.hpp"
#include "plumex/plumex.hpp"
#include "plumex/results.hpp"
#include "plumex/site.hpp"

namespace plumex::python {

/// The units a TOML job names; empty for an input file's.
struct JobUnits {
  std::string length, time, concentration;
};

/// The checks whose library message would name a value the caller did not
/// set, said in the caller's terms: the dispersion sums with the values that
/// make them ("V*ALPHAL+DSTAR = -1 must be > 0 (V = -1, ALPHAL = 1, DSTAR =
/// 0)"), the wells by the attribute ("wells[2].z = 13 must be from 0 to THICK
/// = 10", counted from 0) when `wells`. Throws JobError; the library checks
/// the rest.
void checkAsCalled(const ProblemData& p, bool wells);

class PyJob {
 public:
  explicit PyJob(Job job, std::string stem = "JOB");

  /// A copy of the job, threads and stem included, with a workspace of its own.
  std::unique_ptr<PyJob> copy();

  /// Reads or writes the job while no evaluation uses it.
  template <class F>
  auto withJob(F&& f) {
    std::lock_guard guard(*lock_);
    return f(job_);
  }
  const Job& job() const { return job_; }

  int threads() const { return threads_; }
  void setThreads(int threads);

  const std::string& stem() const { return stem_; }

  const JobUnits& units() const { return units_; }
  void setUnits(JobUnits units) { units_ = std::move(units); }

  /// A TOML job's title and well names (and units) for its results; empty for an input file's.
  const JobLabels& labels() const { return labels_; }
  void setLabels(JobLabels labels) { labels_ = std::move(labels); }

  /// A TOML site job's species, sources, wells, planes and times (plumex/site.hpp);
  /// its aquifer is the job's values at each evaluation. None for other jobs.
  const std::optional<SiteJob>& site() const { return site_; }
  /// The unit of a control plane's discharge ("mg/d"); empty when not known.
  const std::string& dischargeUnit() const { return dischargeUnit_; }
  void setSite(SiteJob site, std::string dischargeUnit) {
    site_ = std::move(site);
    dischargeUnit_ = std::move(dischargeUnit);
  }
  /// The site job with the job's current values as its aquifer, evaluated without the GIL.
  Results evaluateSite();

  /// Runs the job as its program would into `folder`, without the GIL.
  void run(const std::filesystem::path& folder, const std::string& stem);

  /// [well, time]; the job's wells and output times where none are given.
  py::array_t<double> breakthrough(const std::optional<py::object>& wells, const std::optional<py::object>& times);

  /// [time, z, y, x]; the job's grid axes and times where none are given.
  py::array_t<double> distribution(const std::optional<py::object>& x, const std::optional<py::object>& y,
                                   const std::optional<py::object>& z, const std::optional<py::object>& times);

 private:
  Job job_;
  std::string stem_;
  JobUnits units_;
  JobLabels labels_;
  std::optional<SiteJob> site_;
  std::string dischargeUnit_;
  int threads_ = 0;
  std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
  Workspace workspace_;
  std::vector<Point> wells_;
  GridAxes axes_;
};

}  // namespace plumex::python
