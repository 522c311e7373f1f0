// The job as a concentration model: the estimated values set by key on the
// job (JobDefinition), the job derived again, and the concentrations at the
// observations evaluated through the library's fast path with a workspace of
// its own.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fit/calibration.hpp"
#include "fit/evaluation.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/plumex.hpp"

namespace plumex::fit {

/// True for a TOML job (".toml" in any case); anything else is an input file.
bool isTomlJob(const std::filesystem::path& path);

/// A job file, read once.
struct JobFile {
  jobs::JobDefinition definition;
  std::string tomlText;  // a TOML job's text, for JOB_fit.toml; empty for an input file
  bool toml = false;
};

/// Reads a job file: a TOML job, or an input file of `program` (1 .. 4); a
/// regular file only, of at most tooling::MAXINPUTBYTES. Throws
/// tooling::Failure (status 2) for a missing file, a folder, a FIFO or a
/// device, without waiting on it, status 4 when it cannot be read; JobFileError
/// for a job that is refused.
JobFile readJobFile(const std::filesystem::path& path, int program);
jobs::JobDefinition readJobDefinition(const std::filesystem::path& path, int program);

class JobModel final : public ConcentrationModel {
 public:
  /// `keys`: the job's key of each estimated value, in order. With `starts`,
  /// the source is the specified histogram (starts, levels) instead of the job's.
  JobModel(jobs::JobDefinition definition, std::vector<std::string> keys, const PointGroups& groups,
           std::vector<double> starts = {}, std::vector<double> levels = {});

  /// False when the values make the job fail a check.
  bool concentrations(std::span<const double> values, std::span<double> out) override;
  std::string refusal() const override { return refusal_; }
  /// source.factor scales CO or every history level, and the solution is
  /// linear in them; not so with the steps given here, which it leaves alone.
  bool proportionalTo(std::size_t index) const override;

 private:
  jobs::JobDefinition definition_;
  std::vector<std::string> keys_;
  const PointGroups& groups_;
  Workspace workspace_;
  Job job_;  // derived again for every evaluation, in place
  std::vector<double> buffer_;
  std::vector<double> starts_, levels_;
  std::string refusal_;
};

}  // namespace plumex::fit
