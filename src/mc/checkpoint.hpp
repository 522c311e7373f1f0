// Checkpoints of a Monte Carlo run: each finished block of realisations is
// saved in a folder, and a run of the same command with the same folder takes
// the saved blocks instead of evaluating them again. Because the sums are
// taken in a tree fixed by the realisation numbers, the results are the same
// bytes as those of a run without interruption.
//
// The folder holds `fingerprint` (the run's input: the uncertainty file, the
// job file and the counts) and one file `block-FIRST-LAST.bin` per finished
// block: its well rows, metric rows, exceedance counts and partial sums.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mc/statistics.hpp"

namespace plumex::mc {

/// What a block of realisations [first, last) adds to a rank's results.
struct BlockResult {
  std::vector<double> wellRows, metricRows;
  std::vector<std::uint32_t> wellExceed, gridExceed;  // counts of C > threshold, [threshold][value]
  OrderedSum wellSums, gridSums;
};

class Checkpoint {
 public:
  /// Opens or makes the folder. Throws McError (status 1) when it holds the
  /// checkpoint of another input, (status 4) when it cannot be made.
  Checkpoint(std::filesystem::path folder, const std::string& fingerprint);

  /// Realisations per block (blocks start at multiples of it).
  static std::uint64_t blockSize(std::uint64_t realisations);

  /// The saved block [first, last), if there is one.
  std::optional<BlockResult> load(std::uint64_t first, std::uint64_t last, std::size_t wellWidth,
                                  std::size_t gridWidth) const;
  /// Saves a finished block (written under a temporary name, then renamed).
  void save(std::uint64_t first, std::uint64_t last, const BlockResult& block) const;

 private:
  std::filesystem::path folder_;
};

/// The fingerprint of a run's input: the bytes of the uncertainty file and of
/// the job file, with the number of realisations.
std::string runFingerprint(const std::filesystem::path& file, const std::filesystem::path& job,
                           std::uint64_t realisations);

}  // namespace plumex::mc
