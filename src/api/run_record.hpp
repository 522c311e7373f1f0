// What the readers of a run's files take from its record STEM.run.json (the
// record itself is written by plumex run): the set of files the run wrote,
// each with its size and SHA-256 digest (OpenSSL's libcrypto), against which
// the files are checked before they are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plumex::detail {

/// The SHA-256 digest of a file as 64 lower-case hexadecimal digits; throws
/// std::runtime_error "cannot read PATH" when it cannot be read.
std::string fileSha256(const std::filesystem::path& path);

/// The SHA-256 digest of `bytes`, as fileSha256 gives it.
std::string sha256(std::string_view bytes);

struct ProvenanceFile {
  std::string name;  // without a folder
  std::uintmax_t bytes = 0;
  std::string sha256;
};

/// What a record says of the run's set of files: the digest of the input that
/// was run, and each output file with its size and digest.
struct RecordedSet {
  std::string inputSha256;
  std::vector<ProvenanceFile> outputs;
};

/// Reads the set from the text of a record; nullopt when the text is no JSON
/// document or holds no such set ("input": {"sha256"}, and "outputs": a
/// non-empty list of {"file", "bytes", "sha256"}).
std::optional<RecordedSet> readRecordedSet(std::string_view json);

}  // namespace plumex::detail
