// Unit responses kept by elapsed time within one evaluation.
//
// A source history superposes the unit response of each step at the time
// elapsed since the step began. With regular output times and step times
// (yearly samples, monthly outputs) the same elapsed time comes back at many
// output times: t - tStart is the same double for (t, tStart) and (t + d,
// tStart + d) whenever both differences are exact. The unit response at a
// given elapsed time is a function of that double alone (the rule, the tables
// and the sums are built from it), so the one computed first serves every
// later step with the same elapsed time, and the superposed values are the
// same to the last bit. Only the caller knows how long the job and the points
// stay the same: it opens the cache for one evaluation (begin) and closes it
// after (end); a closed cache holds nothing.
//
// Storage is kept from one evaluation to the next: once grown, an evaluation
// allocates nothing. Not thread-safe: one per thread's workspace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plumex {

class UnitResponseCache {
 public:
  // Opens the cache, empty, for responses of `points` values each, holding at
  // most `maxBytes` of them (later responses are then computed as usual).
  void begin(std::size_t points, std::size_t maxBytes);
  // Closes and empties it.
  void end() noexcept;

  // The response kept for `elapsed` (points() values), or null.
  const double* find(double elapsed) const noexcept;
  // Keeps a copy of `response` for `elapsed` when open and not full.
  void keep(double elapsed, std::span<const double> response);

  bool open() const noexcept { return open_; }

 private:
  std::size_t slotOf(std::uint64_t key) const noexcept;
  void grow();

  bool open_ = false;
  std::size_t points_ = 0, maxEntries_ = 0, entries_ = 0;
  std::vector<std::uint64_t> keys_;   // the elapsed time's bits; 0 (elapsed 0 is never kept): empty
  std::vector<std::uint32_t> entry_;  // per slot: the entry's index into values_
  std::vector<double> values_;        // [entry][point]
};

// Opens a cache for one evaluation and closes it when the evaluation ends,
// however it ends.
class UnitResponseScope {
 public:
  UnitResponseScope(UnitResponseCache& cache, std::size_t points, std::size_t maxBytes) : cache_(cache) {
    cache_.begin(points, maxBytes);
  }
  ~UnitResponseScope() { cache_.end(); }
  UnitResponseScope(const UnitResponseScope&) = delete;
  UnitResponseScope& operator=(const UnitResponseScope&) = delete;

 private:
  UnitResponseCache& cache_;
};

}  // namespace plumex
