// The provenance record of a run (JOB.run.json) and what it needs: SHA-256
// digests of files (OpenSSL's libcrypto) and a small JSON writer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/problem_data.hpp"
#include "post/job_translation.hpp"

namespace plumex::post {

// The SHA-256 digest of a file as 64 lower-case hexadecimal digits; throws
// std::runtime_error naming the file when it cannot be read.
std::string fileSha256(const std::filesystem::path& path);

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
  std::string input, inputSha256;
  std::string jobFile, jobFileSha256;  // a TOML job, when the input was made from one
  std::vector<DerivedLine> derived;
  ProblemData values;
  std::vector<ProvenanceFile> outputs;
  double seconds = 0;
};

// The record as JSON text, ending with a line end.
std::string provenanceJson(const Provenance& p);

}  // namespace plumex::post
