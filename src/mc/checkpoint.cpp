#include "mc/checkpoint.hpp"

#include <unistd.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

#include "mc/random_stream.hpp"
#include "mc/uncertainty_file.hpp"

namespace plumex::mc {
namespace {

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string hex(std::uint64_t x) {
  char text[17];
  for (int k = 15; k >= 0; --k, x >>= 4) text[k] = "0123456789abcdef"[x & 15];
  return std::string(text, 16);
}

// A block file: a count and the values of each array in turn, all as doubles
// or 64-bit integers in the machine's byte order (a checkpoint is read back
// by the same build).
template <class T>
void put(std::string& out, const std::vector<T>& values) {
  const std::uint64_t n = values.size();
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out.append(reinterpret_cast<const char*>(values.data()), n * sizeof(T));
}

template <class T>
bool take(const std::string& in, std::size_t& at, std::vector<T>& values) {
  std::uint64_t n = 0;
  if (in.size() < at + sizeof n) return false;
  std::memcpy(&n, in.data() + at, sizeof n);
  at += sizeof n;
  if (n > (in.size() - at) / sizeof(T)) return false;
  values.resize(n);
  std::memcpy(values.data(), in.data() + at, n * sizeof(T));
  at += n * sizeof(T);
  return true;
}

std::string blockName(std::uint64_t first, std::uint64_t last) {
  return "block-" + std::to_string(first) + "-" + std::to_string(last) + ".bin";
}

}  // namespace

std::string runFingerprint(const std::filesystem::path& file, const std::filesystem::path& job,
                           std::uint64_t realisations) {
  return "plumex mc checkpoint\nfile " + hex(parameterId(fileBytes(file))) + "\njob " + hex(parameterId(fileBytes(job))) +
         "\nrealisations " + std::to_string(realisations) + "\n";
}

Checkpoint::Checkpoint(std::filesystem::path folder, const std::string& fingerprint) : folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) throw McError(4, folder_.string() + ": cannot make the checkpoint folder: " + ec.message());
  const auto stamp = folder_ / "fingerprint";
  if (std::filesystem::exists(stamp)) {
    if (fileBytes(stamp) != fingerprint)
      throw McError(1, folder_.string() + ": a checkpoint of another input (the uncertainty file, the job or the "
                                          "count changed); give another folder or remove it");
    return;
  }
  std::ofstream out(stamp, std::ios::binary);
  out << fingerprint;
  out.close();
  if (!out) throw McError(4, stamp.string() + ": cannot write the checkpoint");
}

std::uint64_t Checkpoint::blockSize(std::uint64_t realisations) {
  // About 64 blocks, each a power of two of at least 16 realisations.
  return std::max<std::uint64_t>(16, std::bit_ceil(std::max<std::uint64_t>(realisations / 64, 1)));
}

std::optional<BlockResult> Checkpoint::load(std::uint64_t first, std::uint64_t last, std::size_t wellWidth,
                                            std::size_t gridWidth) const {
  const auto path = folder_ / blockName(first, last);
  if (!std::filesystem::exists(path)) return std::nullopt;
  const std::string in = fileBytes(path);
  std::size_t at = 0;
  BlockResult b;
  std::vector<double> wellSums, gridSums;
  if (!take(in, at, b.wellRows) || !take(in, at, b.metricRows) || !take(in, at, b.wellExceed) ||
      !take(in, at, b.gridExceed) || !take(in, at, wellSums) || !take(in, at, gridSums) || at != in.size())
    return std::nullopt;  // cut short by an interruption: evaluated again
  b.wellSums = OrderedSum::unpack(wellWidth, wellSums);
  b.gridSums = OrderedSum::unpack(gridWidth, gridSums);
  return b;
}

void Checkpoint::save(std::uint64_t first, std::uint64_t last, const BlockResult& b) const {
  std::string out;
  put(out, b.wellRows);
  put(out, b.metricRows);
  put(out, b.wellExceed);
  put(out, b.gridExceed);
  put(out, b.wellSums.pack());
  put(out, b.gridSums.pack());
  const auto path = folder_ / blockName(first, last);
  auto temporary = path;
  temporary += ".partial-" + std::to_string(::getpid());
  std::ofstream file(temporary, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  file.close();
  std::error_code ec;
  if (file) std::filesystem::rename(temporary, path, ec);
  if (!file || ec) throw McError(4, path.string() + ": cannot write the checkpoint");
}

}  // namespace plumex::mc
