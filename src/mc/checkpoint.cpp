/*
 * Saves and reloads the results of blocks of Monte Carlo realisations in a folder, so that a run
 * of the same input can take blocks already done. The constructor binds the folder to one run
 * through a fingerprint file listing version, byte order, input hashes, realisations, seed and
 * block size. Each block file then carries the SHA-256 of that fingerprint, its realisation range,
 * the block's arrays, and a SHA-256 of all bytes before it. load records every block it turns
 * down, and rejectionNote reports them; both take the mutex, so threads may load at once.
 */
#include "mc/checkpoint.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>

#include "plumex/plumex.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::mc {
namespace {

namespace fs = std::filesystem;

// The fingerprint's first line; changes compares it first and reports any difference as another
// version.
constexpr std::string_view kFormat = "plumex mc checkpoint, format 2";
constexpr std::string_view kMagic = "PXMCBLK2";
// Bytes in a digest, used to split the trailing checksum off a block.
constexpr std::size_t kDigest = std::tuple_size_v<Digest>;
// Blocks hold what the run holds in memory anyway; their size is bounded by
// the run, not by the limit of the files a user gives.
constexpr std::uintmax_t kAnyBlockSize = std::numeric_limits<std::uintmax_t>::max();

// Raw bytes in native order, which is why the fingerprint records byte order: a block from the
// other order belongs to another run digest.
template <class T>
void putValue(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Layout read back by BlockReader::array: a uint64 count, then the elements' raw bytes.
template <class T>
void put(std::string& out, const std::vector<T>& values) {
  putValue(out, static_cast<std::uint64_t>(values.size()));
  out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// Reads from a block's bytes; any read past its end leaves it failed.
class BlockReader {
 public:
  explicit BlockReader(std::string_view bytes) : bytes_(bytes) {}

  template <class T>
  T value() {
    T x{};
    // at_ never exceeds the size, so the remaining count cannot wrap; comparing it avoids
    // computing at_ + sizeof.
    if (bytes_.size() - at_ < sizeof x) {
      failed_ = true;
      return x;
    }
    std::memcpy(&x, bytes_.data() + at_, sizeof x);
    at_ += sizeof x;
    return x;
  }
  template <class T>
  void array(std::vector<T>& values) {
    const auto n = value<std::uint64_t>();
    // Dividing the remaining bytes instead of multiplying n keeps a huge stored count from
    // overflowing; e.g. 10 bytes left admit at most one double.
    if (failed_ || n > (bytes_.size() - at_) / sizeof(T)) {
      failed_ = true;
      return;
    }
    values.resize(n);
    if (n > 0) std::memcpy(values.data(), bytes_.data() + at_, n * sizeof(T));  // an empty vector's data() may be null
    at_ += n * sizeof(T);
  }
  std::string_view bytes(std::size_t n) {
    if (bytes_.size() - at_ < n) {
      failed_ = true;
      return {};
    }
    at_ += n;
    return bytes_.substr(at_ - n, n);
  }
  // Trailing bytes left unread also count as damage.
  bool complete() const { return !failed_ && at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// e.g. first 0, last 15 gives "block-0-15.bin".
std::string blockName(std::uint64_t first, std::uint64_t last) {
  return "block-" + std::to_string(first) + "-" + std::to_string(last) + ".bin";
}

std::string_view asBytes(const Digest& digest) { return {reinterpret_cast<const char*>(digest.data()), digest.size()}; }

// "LABEL: VALUE" lines as a map, the first line (the format) under "".
std::map<std::string, std::string> fingerprintFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  // A trailing newline adds no empty line: start then equals the size and the loop ends.
  for (bool first = true; start < text.size(); first = false) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    const std::size_t colon = line.find(": ");
    if (first)
      fields[""] = line;
    else if (colon != std::string::npos)
      fields[line.substr(0, colon)] = line.substr(colon + 2);
    start = end + 1;
  }
  return fields;
}

// What differs between the fingerprint found and the run's: "uncertainty
// file, seed"; for a checkpoint of another format, who wrote it.
std::string changes(const std::string& found, const std::string& wanted) {
  auto was = fingerprintFields(found), is = fingerprintFields(wanted);
  if (was[""] != is[""]) return "written by another version of plumex";
  std::string changed;
  // Labels come out in the map's sorted order: first those new or changed, then those present only
  // in the found fingerprint.
  for (const auto& [label, value] : is) {
    const auto old = was.find(label);
    if (old == was.end() || old->second != value) changed += (changed.empty() ? "" : ", ") + label;
  }
  for (const auto& [label, value] : was)
    if (!is.count(label)) changed += (changed.empty() ? "" : ", ") + label;
  return "changed: " + tooling::printable(changed, 200);
}

}  // namespace

std::string runFingerprint(const UncertaintyInput& uncertainty) {
  std::string text(kFormat);
  text += "\nplumex: " + std::string(plumex::version());
  // Blocks store raw native values, so a machine of the other byte order must not take them.
  text += std::string("\nbyte order: ") + (std::endian::native == std::endian::little ? "little-endian" : "big-endian");
  text += "\nuncertainty file: " + hexText(sha256(uncertainty.text));
  text += "\njob file: " + hexText(sha256(uncertainty.jobText));
  for (const InputFile& csv : uncertainty.csvFiles)
    text += "\nCSV file of \"" + tooling::printable(csv.key) + "\": " + hexText(csv.sha256);
  text += "\nrealisations: " + std::to_string(uncertainty.realisations);
  text += "\nseed: " + std::to_string(uncertainty.seed);
  // The block size is recorded so that different sizing makes another run.
  text += "\nblock size: " + std::to_string(Checkpoint::blockSize(uncertainty.realisations));
  return text + "\n";
}

Checkpoint::Checkpoint(fs::path folder, std::string fingerprint)
    : folder_(std::move(folder)), run_(sha256(fingerprint)) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) tooling::ioFailure("cannot make the checkpoint folder " + folder_.string() + ": " + ec.message());
  const fs::path stamp = folder_ / "fingerprint";
  // symlink_status makes a link count as present, leaving readRegularFile to judge it; an error
  // makes exists false and the fingerprint is written.
  if (fs::exists(fs::symlink_status(stamp, ec))) {
    const std::string found = tooling::readRegularFile(stamp, "checkpoint fingerprint");
    if (found != fingerprint)
      throw tooling::Failure(1, folder_.string() + ": a checkpoint of another input (" + changes(found, fingerprint) +
                                    "); give another folder or remove it");
    // Same input: the folder and its blocks are reused.
    return;
  }
  tooling::writeWholeFile(stamp, fingerprint);
}

// e.g. 10000 realisations: 10000/64 = 156, bit_ceil gives 256; 100 realisations: 1, raised to 16.
std::uint64_t Checkpoint::blockSize(std::uint64_t realisations) {
  // About 64 blocks, each a power of two of at least 16 realisations.
  return std::max<std::uint64_t>(16, std::bit_ceil(std::max<std::uint64_t>(realisations / 64, 1)));
}

// Kept with first so rejectionNote can sort by realisation.
void Checkpoint::reject(std::uint64_t first, const std::string& name, const char* why) const {
  std::lock_guard lock(mutex_);
  rejected_.emplace_back(first, name + " (" + why + ")");
}

std::optional<BlockResult> Checkpoint::load(std::uint64_t first, std::uint64_t last, std::size_t wellWidth,
                                            std::size_t gridWidth) const {
  const std::string name = blockName(first, last);
  const fs::path path = folder_ / name;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
  const std::string bytes = tooling::readRegularFile(path, "checkpoint block", kAnyBlockSize);
  const std::string_view all(bytes);
  // All but the last kDigest bytes; a shorter file gives an empty body.
  const std::string_view body = all.substr(0, all.size() - std::min(all.size(), kDigest));
  // Below magic, run digest, two uint64 and checksum nothing can be parsed; otherwise the checksum
  // over the body must equal the trailing bytes.
  if (all.size() < kMagic.size() + 2 * kDigest + 16 || asBytes(sha256(body)) != all.substr(body.size())) {
    reject(first, name, "damaged");
    return std::nullopt;
  }
  BlockReader in(body);
  if (in.bytes(kMagic.size()) != kMagic) {
    reject(first, name, "damaged");
    return std::nullopt;
  }
  // The block was written under another fingerprint.
  if (in.bytes(kDigest) != asBytes(run_)) {
    reject(first, name, "of another input");
    return std::nullopt;
  }
  BlockResult b;
  std::vector<double> wellSums, gridSums;
  // The stored range must match the name; if first differs the second read is skipped, but named
  // alone then rejects the block.
  const bool named = in.value<std::uint64_t>() == first && in.value<std::uint64_t>() == last;
  in.array(b.wellRows);
  in.array(b.metricRows);
  in.array(b.wellExceed);
  in.array(b.gridExceed);
  in.array(wellSums);
  in.array(gridSums);
  if (!named || !in.complete()) {
    reject(first, name, "damaged");
    return std::nullopt;
  }
  b.wellSums = OrderedSum::unpack(wellWidth, wellSums);
  b.gridSums = OrderedSum::unpack(gridWidth, gridSums);
  return b;
}

// Written in exactly the order load reads it; a change to one must be made in the other.
void Checkpoint::save(std::uint64_t first, std::uint64_t last, const BlockResult& b) const {
  std::string out(kMagic);
  out += asBytes(run_);
  putValue(out, first);
  putValue(out, last);
  put(out, b.wellRows);
  put(out, b.metricRows);
  put(out, b.wellExceed);
  put(out, b.gridExceed);
  put(out, b.wellSums.pack());
  put(out, b.gridSums.pack());
  // The checksum covers every byte written before it, including the magic and run digest.
  out += asBytes(sha256(out));
  tooling::writeWholeFile(folder_ / blockName(first, last), out);
}

std::string Checkpoint::rejectionNote() const {
  std::lock_guard lock(mutex_);
  if (rejected_.empty()) return "";
  // Pairs sort by first, so the note does not depend on which thread rejected first.
  std::sort(rejected_.begin(), rejected_.end());  // in the order of the realisations, whatever the threads
  // At most four names are listed; e.g. six rejected blocks give four names and ", and 2 more".
  constexpr std::size_t kNamed = 4;
  std::string note = folder_.string() + ": " + std::to_string(rejected_.size()) + " saved block" +
                     (rejected_.size() > 1 ? "s" : "") + " not taken, evaluated again: ";
  for (std::size_t k = 0; k < rejected_.size() && k < kNamed; ++k) note += (k > 0 ? ", " : "") + rejected_[k].second;
  if (rejected_.size() > kNamed) note += ", and " + std::to_string(rejected_.size() - kNamed) + " more";
  return note;
}

}  // namespace plumex::mc
