// The provenance record of a run (JOB.run.json) and what it needs: SHA-256
// digests and a small JSON writer. The reading back of the digests of the
// run's set of files, which the readers of a finished job check the files
// against, is the library's (api/run_record.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/run_record.hpp"
#include "plumex/problem_data.hpp"
#include "run/job_translation.hpp"

namespace plumex::post {

using detail::fileSha256;
using detail::sha256;

// A JSON string literal, quotes included: ", \ and control characters
// escaped, bytes that are no valid UTF-8 replaced by U+FFFD.
std::string jsonString(std::string_view text);

using detail::ProvenanceFile;

struct Provenance {
  std::string version, date, commandLine, status;
  int program = 0;
  std::string input, inputSha256;      // the input file, and the digest of the bytes that were run
  std::string jobFile, jobFileSha256;  // a TOML job, when the input was made from one
  std::string jobFileText;             // its text as it was run
  std::vector<jobs::DerivedValue> derived;
  std::vector<jobs::TypedValue> typed;  // values typed in a unit other than the job's
  ProblemData values;
  std::vector<ProvenanceFile> outputs;
  double seconds = 0;
};

// The record as JSON text, ending with a line end. A TOML job's text is the
// top-level string "jobFileText", beside "job": {"file", "sha256"}.
std::string provenanceJson(const Provenance& p);

using detail::readRecordedSet;
using detail::RecordedSet;

}  // namespace plumex::post
