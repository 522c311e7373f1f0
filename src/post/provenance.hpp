// The provenance record of a run (JOB.run.json) and what it needs: SHA-256
// digests (OpenSSL's libcrypto), a small JSON writer, and the reading back of
// the digests of the run's set of files, which the readers of a finished job
// check the files against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/problem_data.hpp"
#include "post/job_translation.hpp"

namespace plumex::post {

// The SHA-256 digest of a file as 64 lower-case hexadecimal digits; throws
// std::runtime_error naming the file when it cannot be read.
std::string fileSha256(const std::filesystem::path& path);

// The SHA-256 digest of `bytes`, as fileSha256 gives it.
std::string sha256(std::string_view bytes);

// A JSON string literal, quotes included: ", \ and control characters
// escaped, bytes that are no valid UTF-8 replaced by U+FFFD.
std::string jsonString(std::string_view text);

struct ProvenanceFile {
  std::string name;
  std::uintmax_t bytes = 0;
  std::string sha256;
};

struct Provenance {
  std::string version, date, commandLine, status;
  int program = 0;
  std::string input, inputSha256;      // the input file, and the digest of the bytes that were run
  std::string jobFile, jobFileSha256;  // a TOML job, when the input was made from one
  std::string jobFileText;             // its text as it was run
  std::vector<jobs::DerivedValue> derived;
  ProblemData values;
  std::vector<ProvenanceFile> outputs;
  double seconds = 0;
};

// The record as JSON text, ending with a line end. A TOML job's text is the
// top-level string "jobFileText", beside "job": {"file", "sha256"}.
std::string provenanceJson(const Provenance& p);

// What a record says of the run's set of files: the digest of the input that
// was run, and each output file (its name without a folder) with its size and
// digest.
struct RecordedSet {
  std::string inputSha256;
  std::vector<ProvenanceFile> outputs;
};

// Reads the set from the text of a record; nullopt when the text is no JSON
// document or holds no such set.
std::optional<RecordedSet> readRecordedSet(std::string_view json);

}  // namespace plumex::post
