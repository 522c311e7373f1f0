// Checkpoints of a Monte Carlo run: each finished block of realisations is
// saved in a folder, and a run of the same command with the same folder takes
// the saved blocks instead of evaluating them again. Because the sums are
// taken in a tree fixed by the realisation numbers, the results are the same
// bytes as those of a run without interruption.
//
// The folder holds `fingerprint`, a text naming everything the numbers of a
// block depend on (runFingerprint), and one file `block-FIRST-LAST.bin` per
// finished block, written whole or not at all:
//
//   8 bytes    "PXMCBLK2"
//   32 bytes   the SHA-256 of the fingerprint text: the run it belongs to
//   8 + 8      FIRST and LAST (unsigned 64-bit)
//   6 arrays   each a 64-bit count and its values: well rows, metric rows
//              (doubles), well and grid exceedance counts (32-bit), well and
//              grid partial sums (doubles, OrderedSum::pack)
//   32 bytes   the SHA-256 of every byte before it
//
// Numbers are in the machine's byte order: a checkpoint is read back on the
// same kind of machine (the fingerprint names the byte order).
//
// A saved block is taken only when its checksum, its layout, its range and
// its fingerprint are right. Any other block (cut short, changed, left by a
// run of another input) is evaluated again and saved anew; rejectionNote()
// names them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mc/digest.hpp"
#include "mc/statistics.hpp"
#include "mc/uncertainty_file.hpp"

namespace plumex::mc {

/// What a block of realisations [first, last) adds to a rank's results.
struct BlockResult {
  std::vector<double> wellRows, metricRows;
  std::vector<std::uint32_t> wellExceed, gridExceed;  // counts of C > threshold, [threshold][value]
  OrderedSum wellSums, gridSums;
};

class Checkpoint {
 public:
  /// Opens or makes the folder and its fingerprint file. Throws tooling::Failure
  /// (status 1) when the folder holds the checkpoint of another input,
  /// naming what changed; tooling::Failure (status 4) when the folder or the
  /// fingerprint cannot be made, (status 2) when `fingerprint` is not a file.
  Checkpoint(std::filesystem::path folder, std::string fingerprint);

  /// Realisations per block (blocks start at multiples of it).
  static std::uint64_t blockSize(std::uint64_t realisations);

  /// The saved block [first, last) when there is a sound one of this run.
  /// Thread-safe; a block not taken is remembered for rejectionNote().
  std::optional<BlockResult> load(std::uint64_t first, std::uint64_t last, std::size_t wellWidth,
                                  std::size_t gridWidth) const;
  /// Saves a finished block, whole or not at all. Thread-safe. Throws
  /// tooling::Failure (status 4) naming the block when it cannot be written.
  void save(std::uint64_t first, std::uint64_t last, const BlockResult& block) const;

  /// One line naming the saved blocks that were not taken and why ("damaged",
  /// "of another input"); "" when every saved block was taken.
  std::string rejectionNote() const;

 private:
  void reject(std::uint64_t first, const std::string& name, const char* why) const;

  std::filesystem::path folder_;
  Digest run_{};  // the SHA-256 of the fingerprint
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::uint64_t, std::string>> rejected_;  // (first, "NAME (why)")
};

/// The fingerprint of a run: "LABEL: VALUE" lines for plumex's version and the
/// byte order, the SHA-256 of the uncertainty file, of the job file and of
/// every CSV file of an empirical distribution (the bytes the run read), the
/// number of realisations, the seed and the block size.
std::string runFingerprint(const UncertaintyInput& uncertainty);

}  // namespace plumex::mc
