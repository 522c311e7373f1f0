/*
 * Computes statistics that come out bit for bit the same however the realisations are split among
 * processes. These are numpy's linear percentiles, a pairwise sum whose grouping depends only on
 * realisation indices, percentiles selected across ranks by binary search over ordered bit keys,
 * and Spearman's rank correlation. OrderedSum nodes can be packed on one rank, unpacked on another
 * and merged in index order. selectAcrossRanks needs each rank's values sorted, and calls
 * sumOverRanks in every round, so all ranks must run it in step.
 */
#include "mc/statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace plumex::mc {
namespace {

// numpy's _lerp: a + (b - a) t, but b - (b - a)(1 - t) from t = 0.5 on.
double lerp(double a, double b, double t) {
  const double diff = b - a;
  // Working from the nearer end gives exactly a at t = 0 and exactly b at t = 1.
  return t >= 0.5 ? b - diff * (1 - t) : a + diff * t;
}

struct Neighbours {
  std::uint64_t previous = 0, next = 0;
  double gamma = 0;
};

// The order statistics numpy interpolates between for the q-th percentile.
Neighbours neighbours(std::uint64_t n, double q) {
  // For n = 5 and q = 90 the index is about 3.6, so elements 3 and 4 are used with gamma about
  // 0.6. For q = 25 the index is 1.0, so elements 1 and 2 are used with gamma 0.
  const double virtualIndex = static_cast<double>(n - 1) * (q / 100.0);
  // q of 100 or more clamps to the last element, and a negative q clamps to the first.
  if (virtualIndex >= static_cast<double>(n - 1)) return {n - 1, n - 1, 0.0};
  if (virtualIndex < 0) return {0, 0, 0.0};
  const double previous = std::floor(virtualIndex);
  const auto p = static_cast<std::uint64_t>(previous);
  return {p, p + 1, virtualIndex - previous};
}

// Doubles in the order of their values as unsigned integers: negative values
// have every bit flipped, others only the sign bit.
std::uint64_t orderedKey(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  // Negatives have their sign bit set, so flipping every bit puts them below all keys of
  // non-negatives and gives larger magnitudes smaller keys. Setting the sign bit of a non-negative
  // lifts it above every negative key.
  return (bits >> 63) != 0 ? ~bits : bits | (1ULL << 63);
}

double fromOrderedKey(std::uint64_t key) {
  // Undoes orderedKey: keys with the top bit set came from non-negatives, the rest from negatives.
  return std::bit_cast<double>((key >> 63) != 0 ? key & ~(1ULL << 63) : ~key);
}

std::int64_t countNotAbove(const std::vector<double>& sorted, std::uint64_t key) {
  // Compared through keys, so that -0 and 0 keep their order of bits.
  const auto it = std::partition_point(sorted.begin(), sorted.end(), [&](double x) { return orderedKey(x) <= key; });
  return it - sorted.begin();
}

}  // namespace

void SerialCommunicator::send(int, std::span<const double>) {
  throw std::logic_error("a single process sends to no other");
}
void SerialCommunicator::receive(int, std::span<double>) {
  throw std::logic_error("a single process receives from no other");
}

double percentileOfSorted(std::span<const double> sorted, double q) {
  const auto at = neighbours(sorted.size(), q);
  return lerp(sorted[at.previous], sorted[at.next], at.gamma);
}

void OrderedSum::add(std::uint64_t index, std::span<const double> values) {
  const auto leaf = nextLeaf();
  std::copy(values.begin(), values.end(), leaf.begin());
  addLeaf(index);
}

std::span<double> OrderedSum::nextLeaf() {
  // Reuses a vector freed by an earlier join when one is spare, so that steady adding allocates
  // nothing.
  if (next_.size() != width_) {
    if (!spare_.empty()) {
      next_ = std::move(spare_.back());
      spare_.pop_back();
    }
    next_.resize(width_);
  }
  return next_;
}

void OrderedSum::addLeaf(std::uint64_t index) {
  // Makes sure next_ holds width_ values even when the caller never asked for nextLeaf.
  nextLeaf();
  push(Node{0, index, false, std::move(next_)});
  next_.clear();
}

// An empty leaf keeps its index in the tree so that later siblings still line up; it contributes
// no sum.
void OrderedSum::addNothing(std::uint64_t index) { push(Node{0, index, true, {}}); }

void OrderedSum::merge(OrderedSum&& later) {
  // later's indices must follow this sum's for the joins to line up as they would in one sum.
  for (auto& node : later.stack_) push(std::move(node));
  later.stack_.clear();
}

void OrderedSum::push(Node node) {
  stack_.push_back(std::move(node));
  // Join siblings: two nodes of one level, the left one aligned on the
  // parent's width and the right one just after it.
  while (stack_.size() >= 2) {
    Node& left = stack_[stack_.size() - 2];
    Node& right = stack_.back();
    const std::uint64_t span = 1ULL << left.level;
    // Level-0 leaves at 4 and 5 join into a level-1 node at 4. Leaves at 5 and 6 do not join,
    // because 5 is not a multiple of 2.
    if (left.level != right.level || left.start % (2 * span) != 0 || right.start != left.start + span) break;
    // An empty left node takes the right node's values unchanged, so an empty sibling adds no
    // rounding.
    if (left.empty) {
      left.values = std::move(right.values);
      left.empty = right.empty;
    } else if (!right.empty) {
      for (std::size_t k = 0; k < width_; ++k) left.values[k] += right.values[k];
      spare_.push_back(std::move(right.values));
    }
    ++left.level;
    stack_.pop_back();
  }
}

std::vector<double> OrderedSum::total() const {
  std::vector<double> sum(width_, 0.0);
  bool started = false;
  // Nodes are combined from the latest one back to the earliest, so the grouping depends only on
  // the indices.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (it->empty) continue;
    if (!started) {
      sum = it->values;
      started = true;
    } else {
      for (std::size_t k = 0; k < width_; ++k) sum[k] = it->values[k] + sum[k];
    }
  }
  return sum;
}

std::vector<double> OrderedSum::pack() const {
  // The message holds the node count, then for each node its level, its start and an empty flag,
  // followed by width_ values unless the node is empty. Starts pass exactly through a double only
  // up to 2^53.
  std::vector<double> message{static_cast<double>(stack_.size())};
  for (const auto& node : stack_) {
    message.push_back(node.level);
    message.push_back(static_cast<double>(node.start));
    message.push_back(node.empty ? 1.0 : 0.0);
    if (!node.empty) message.insert(message.end(), node.values.begin(), node.values.end());
  }
  return message;
}

OrderedSum OrderedSum::unpack(std::size_t width, std::span<const double> message) {
  OrderedSum sum(width);
  std::size_t at = 1;
  const auto nodes = static_cast<std::size_t>(message[0]);
  for (std::size_t i = 0; i < nodes; ++i) {
    Node node{static_cast<int>(message[at]), static_cast<std::uint64_t>(message[at + 1]), message[at + 2] != 0, {}};
    at += 3;
    if (!node.empty) {
      node.values.assign(message.begin() + at, message.begin() + at + width);
      at += width;
    }
    sum.stack_.push_back(std::move(node));  // already joined by its owner
  }
  return sum;
}

std::vector<double> selectAcrossRanks(const std::vector<std::vector<double>>& local,
                                      std::span<const std::size_t> quantityOf, std::span<const std::uint64_t> ranks,
                                      Communicator& comm) {
  // For each target the smallest key whose count of values not above it
  // exceeds the target's rank: that key is a value of the set.
  const std::size_t targets = ranks.size();
  // Each bracket spans every key, and 64 halvings, one per key bit, narrow it to one key.
  std::vector<std::uint64_t> low(targets, 0), high(targets, ~0ULL);
  std::vector<std::int64_t> counts(targets);
  for (int round = 0; round < 64; ++round) {
    for (std::size_t j = 0; j < targets; ++j) {
      const std::uint64_t mid = low[j] + (high[j] - low[j]) / 2;
      counts[j] = countNotAbove(local[quantityOf[j]], mid);
    }
    // Counts are summed element by element across ranks, so every rank must pass the same targets
    // in the same order.
    comm.sumOverRanks(counts);
    for (std::size_t j = 0; j < targets; ++j) {
      const std::uint64_t mid = low[j] + (high[j] - low[j]) / 2;
      // A count above the target's 0-based rank means the value of that rank is at or below mid.
      if (static_cast<std::uint64_t>(counts[j]) > ranks[j])
        high[j] = mid;
      else
        low[j] = mid + 1;
    }
  }
  std::vector<double> values(targets);
  for (std::size_t j = 0; j < targets; ++j) values[j] = fromOrderedKey(high[j]);
  return values;
}

std::vector<double> percentilesAcrossRanks(const std::vector<std::vector<double>>& local, std::uint64_t count,
                                           std::span<const double> percents, Communicator& comm) {
  std::vector<std::size_t> quantityOf;
  std::vector<std::uint64_t> ranks;
  for (std::size_t q = 0; q < local.size(); ++q)
    for (const double p : percents) {
      const auto at = neighbours(count, p);
      // Each percentile asks for two order statistics, one below and one above, which are
      // interpolated afterwards.
      quantityOf.insert(quantityOf.end(), {q, q});
      ranks.insert(ranks.end(), {at.previous, at.next});
    }
  const auto order = selectAcrossRanks(local, quantityOf, ranks, comm);
  std::vector<double> out(local.size() * percents.size());
  for (std::size_t j = 0; j < out.size(); ++j)
    out[j] = lerp(order[2 * j], order[2 * j + 1], neighbours(count, percents[j % percents.size()]).gamma);
  return out;
}

namespace {

std::vector<double> averageRanks(std::span<const double> x) {
  std::vector<std::size_t> order(x.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
  std::vector<double> rank(x.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j + 1 < order.size() && x[order[j + 1]] == x[order[i]]) ++j;
    // Tied values share the mean of their 1-based ranks: ties in sorted positions 2 and 3 both get
    // 3.5.
    const double average = (static_cast<double>(i) + static_cast<double>(j)) / 2 + 1;
    for (std::size_t k = i; k <= j; ++k) rank[order[k]] = average;
    i = j + 1;
  }
  return rank;
}

}  // namespace

double spearman(std::span<const double> a, std::span<const double> b) {
  const auto ra = averageRanks(a), rb = averageRanks(b);
  const double n = static_cast<double>(a.size());
  // Average ranks always have mean (n + 1) / 2, with or without ties.
  const double mean = (n + 1) / 2;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < ra.size(); ++i) {
    sab += (ra[i] - mean) * (rb[i] - mean);
    saa += (ra[i] - mean) * (ra[i] - mean);
    sbb += (rb[i] - mean) * (rb[i] - mean);
  }
  // A column of equal values has no rank spread, so 0 is returned instead of dividing by zero.
  return saa == 0 || sbb == 0 ? 0.0 : sab / std::sqrt(saa * sbb);
}

}  // namespace plumex::mc
