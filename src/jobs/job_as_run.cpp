/*
 * Finds the TOML job a finished run used, preferring the copy kept in JOB.run.json over a JOB.toml
 * that may have been edited since. The record is flattened into key/value rows and searched under
 * both of its layouts' paths. When JOB.toml is present, its text is hashed with sha256Text and
 * compared with the recorded sum. That comparison sets `changed` and picks the warning.
 */
#include "jobs/job_as_run.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

#include "jobs/json_rows.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"

namespace plumex::jobs {
namespace {

using Rows = JsonRows;

// The value of the first of `paths` the record holds.
std::optional<std::string> recorded(const Rows& rows, std::initializer_list<const char*> paths) {
  // Paths are tried in the order given, so an earlier path wins even when a later one comes first
  // in the rows.
  for (const char* path : paths) {
    for (const auto& [key, value] : rows) {
      if (key == path) return value;
    }
  }
  return std::nullopt;
}

// The record's rows, or none when the job has no JOB.run.json.
std::optional<Rows> runRecord(const std::string& stem) {
  const std::string name = stem + ".run.json";
  std::error_code ec;
  // A failed existence check, with `ec` set, counts as no record.
  if (!std::filesystem::exists(name, ec)) return std::nullopt;
  // It holds a copy of the TOML job besides the run's values.
  const std::string text = tooling::readRegularFile(name, "run record", 4 * tooling::MAXINPUTBYTES);
  auto rows = flattenJson(text);
  if (!rows) tooling::usageFailure(name + " is not a JSON document");
  return rows;
}

}  // namespace

std::string sha256Text(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  // EVP_Digest returns 1 on success and sets `length` to 32 for SHA-256, giving the 64 hex digits
  // built below.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

JobAsRun jobAsRun(const std::string& stem, std::ostream& warnings) {
  const std::string tomlName = stem + ".toml", recordName = stem + ".run.json";
  const std::optional<Rows> record = runRecord(stem);
  const std::optional<std::string> runText = record ? recorded(*record, {"jobFileText", "job.text"}) : std::nullopt;
  const std::optional<std::string> runSum = record ? recorded(*record, {"jobFileSha256", "job.sha256"}) : std::nullopt;

  std::optional<std::string> tomlText;
  std::error_code ec;
  if (std::filesystem::exists(tomlName, ec)) tomlText = tooling::readRegularFile(tomlName, "job file");
  // A record without a sum never counts as changed. With a sum, a removed JOB.toml counts as
  // changed just as a differing one does.
  const bool changed = runSum && (!tomlText || sha256Text(*tomlText) != *runSum);

  JobAsRun job;
  if (runText) {
    job.definition = JobDefinition::fromTomlText(*runText, tomlName);
    job.fromRecord = true;
    job.changed = changed;
    // When JOB.toml was removed, the copy is used without a warning; only an existing, differing
    // file draws one.
    if (changed && tomlText) {
      warnings << "plumex: warning: " << tomlName << " was changed after the run; using the job as run (kept in "
               << recordName << ")\n";
    }
    return job;
  }
  // With neither the copy nor JOB.toml, `definition` stays empty and both flags stay false.
  if (!tomlText) return job;
  job.definition = JobDefinition::fromTomlText(*tomlText, tomlName);
  job.changed = changed;
  if (changed) {
    warnings << "plumex: warning: " << tomlName << " was changed after the run (" << recordName
             << " holds another SHA-256), and the run kept no copy of it: names and units may not be the run's\n";
  }
  return job;
}

}  // namespace plumex::jobs
