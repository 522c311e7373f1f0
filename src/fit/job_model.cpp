/*
 * Reads job files and turns a job into a concentration model for the fitter. readJobFile either
 * reads and keeps a TOML job's text or first checks an input file's path before the library parses
 * it. JobModel holds the job's definition and the keys being estimated. On every call to
 * concentrations it writes all estimated values onto that definition, derives the job again into
 * job_, and, when histogram steps were given, swaps in that source. It then evaluates at the
 * observation groups. A job or job-file error becomes the refusal text instead of an exception.
 */
#include "fit/job_model.hpp"

#include <algorithm>
#include <cctype>

#include "tooling/file_reading.hpp"

namespace plumex::fit {

bool isTomlJob(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // Lowercasing the extension makes "site.TOML" count as a TOML job too.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == ".toml";
}

JobFile readJobFile(const std::filesystem::path& path, int program) {
  if (isTomlJob(path)) {
    // The text is kept in JobFile so that JOB_fit.toml can later be written from it.
    std::string text(tooling::withoutByteOrderMark(tooling::readRegularFile(path, "job file")));
    jobs::JobDefinition definition = jobs::JobDefinition::fromTomlText(text, path);
    return {std::move(definition), std::move(text), true};
  }
  // The library's reader opens the file itself: it is looked at first, so that
  // a FIFO or a device is refused instead of waited on.
  tooling::checkRegularFile(path, "job file");
  return {jobs::JobDefinition::fromInput(path, program), {}, false};
}

jobs::JobDefinition readJobDefinition(const std::filesystem::path& path, int program) {
  return readJobFile(path, program).definition;
}

JobModel::JobModel(jobs::JobDefinition definition, std::vector<std::string> keys, const PointGroups& groups,
                   std::vector<double> starts, std::vector<double> levels)
    : definition_(std::move(definition)),
      keys_(std::move(keys)),
      groups_(groups),
      workspace_(EvaluationOptions{1}),
      starts_(std::move(starts)),
      levels_(std::move(levels)) {}

bool JobModel::proportionalTo(std::size_t index) const {
  // Only when no histogram steps replace the source; an index past the keys is never proportional.
  return starts_.empty() && index < keys_.size() && keys_[index] == "source.factor";
}

bool JobModel::concentrations(std::span<const double> values, std::span<double> out) {
  try {
    // values needs at least one entry per key; every key is set on each call, so no value from an
    // earlier call survives.
    for (std::size_t i = 0; i < keys_.size(); ++i) definition_.set(keys_[i], values[i]);
    definition_.deriveInto(job_);
    if (!starts_.empty()) {  // the source as the given steps (histogramJob, in place)
      // Program 4 with NHIST equal to the number of starts; levels_ gives one concentration per
      // start.
      job_.program = 4;
      job_.values.NHIST = static_cast<std::int32_t>(starts_.size());
      job_.values.HTIME.assign(starts_.begin(), starts_.end());
      job_.values.HCONC.assign(levels_.begin(), levels_.end());
    }
    evaluateAt(job_, groups_, workspace_, buffer_, out);
    return true;
  } catch (const JobError& e) {
    refusal_ = e.what();
    return false;
  } catch (const jobs::JobFileError& e) {
    refusal_ = e.what();
    return false;
  }
}

}  // namespace plumex::fit
