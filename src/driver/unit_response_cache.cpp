/*
 * Implements UnitResponseCache as an open-addressing table keyed by the bits of the elapsed time,
 * whose slots hold indices into one flat array of responses, each points_ values long. begin sets
 * the limit and clears the keys but keeps the storage, keep appends a response, find looks one up,
 * and end only closes and resets the count.
 */
#include "driver/unit_response_cache.hpp"

#include <algorithm>
#include <bit>

namespace plumex {
namespace {

constexpr std::size_t FIRST_SLOTS = 64;

std::uint64_t keyOf(double elapsed) noexcept { return std::bit_cast<std::uint64_t>(elapsed); }

}  // namespace

void UnitResponseCache::begin(std::size_t points, std::size_t maxBytes) {
  open_ = true;
  points_ = points;
  entries_ = 0;
  // Counts the whole responses that fit in maxBytes, capped to what a uint32 index in entry_ can
  // address; for example, 100 points and 8000 bytes give 10 entries.
  maxEntries_ = points == 0 ? 0 : std::min<std::size_t>(maxBytes / (points * sizeof(double)), UINT32_MAX);
  if (keys_.empty()) keys_.assign(FIRST_SLOTS, 0);
  std::fill(keys_.begin(), keys_.end(), 0);
  entry_.resize(keys_.size());
}

void UnitResponseCache::end() noexcept {
  open_ = false;
  entries_ = 0;
}

std::size_t UnitResponseCache::slotOf(std::uint64_t key) const noexcept {
  // Fibonacci hashing onto the power-of-two table, then linear probing.
  const int bits = std::countr_zero(keys_.size());
  std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & (keys_.size() - 1);
  return slot;
}

const double* UnitResponseCache::find(double elapsed) const noexcept {
  if (!open_ || entries_ == 0) return nullptr;
  const std::uint64_t key = keyOf(elapsed);
  // A zero key marks an empty slot, so it is never looked up.
  if (key == 0) return nullptr;
  const std::size_t slot = slotOf(key);
  return keys_[slot] == key ? values_.data() + static_cast<std::size_t>(entry_[slot]) * points_ : nullptr;
}

void UnitResponseCache::keep(double elapsed, std::span<const double> response) {
  const std::uint64_t key = keyOf(elapsed);
  if (!open_ || key == 0 || entries_ >= maxEntries_ || response.size() != points_) return;
  // Growing before the table is more than half full keeps an empty slot for slotOf's probe loop to
  // stop at; with 64 slots, the 33rd entry doubles the table to 128.
  if ((entries_ + 1) * 2 > keys_.size()) grow();
  const std::size_t slot = slotOf(key);
  if (keys_[slot] == key) return;
  keys_[slot] = key;
  entry_[slot] = static_cast<std::uint32_t>(entries_);
  values_.resize(std::max(values_.size(), (entries_ + 1) * points_));
  std::copy(response.begin(), response.end(), values_.begin() + static_cast<std::ptrdiff_t>(entries_ * points_));
  ++entries_;
}

void UnitResponseCache::grow() {
  // The double-size arrays are swapped in first so that slotOf, which reads keys_, places each old
  // key in the new table.
  std::vector<std::uint64_t> oldKeys(keys_.size() * 2, 0);
  std::vector<std::uint32_t> oldEntry(entry_.size() * 2);
  oldKeys.swap(keys_);
  oldEntry.swap(entry_);
  for (std::size_t s = 0; s < oldKeys.size(); ++s) {
    if (oldKeys[s] == 0) continue;
    const std::size_t slot = slotOf(oldKeys[s]);
    keys_[slot] = oldKeys[s];
    entry_[slot] = oldEntry[s];
  }
}

}  // namespace plumex
