// Statistics over realisations that give the same bits whatever the number of
// threads and MPI ranks that computed them: sums in a fixed binary tree over
// the realisation numbers, and percentiles by exact selection across ranks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mc/between_ranks.hpp"

namespace plumex::mc {

/// The q-th percentile (q in [0, 100]) of sorted values as numpy.percentile
/// computes it by default: index (n - 1) q / 100, linear interpolation between
/// the neighbouring order statistics, the same arithmetic to the last bit.
double percentileOfSorted(std::span<const double> sorted, double q);

/// Sums of one vector per realisation, in a binary tree fixed by the
/// realisation numbers alone: node (level l, start s) covers realisations
/// s .. s + 2^l - 1 (s a multiple of 2^l) and is left child + right child.
/// Whoever owns a contiguous range of realisations adds them in order; the
/// partial sums of consecutive ranges are then merged (merge) in order and
/// total() folds the remaining nodes from the right. The result is the same
/// double for any split of the realisations into ranges.
class OrderedSum {
 public:
  explicit OrderedSum(std::size_t width = 0) : width_(width) {}

  std::size_t width() const { return width_; }
  /// Adds realisation `index`'s vector (the next after the last added).
  void add(std::uint64_t index, std::span<const double> values);
  /// Storage for the next vector, to be filled and then added by addLeaf:
  /// the storage of joined nodes is reused, so that after the first few
  /// realisations adding one allocates and copies nothing.
  std::span<double> nextLeaf();
  void addLeaf(std::uint64_t index);
  /// Adds realisation `index` as contributing nothing (a skipped realisation).
  void addNothing(std::uint64_t index);
  /// Appends the nodes of `later`, which covers the range right after this one.
  void merge(OrderedSum&& later);
  /// The sum of everything added. Empty (all zero) when nothing was.
  std::vector<double> total() const;

  /// The nodes as a flat message (level, start, empty flag, values ...) and back,
  /// to move partial sums between ranks.
  std::vector<double> pack() const;
  static OrderedSum unpack(std::size_t width, std::span<const double> message);

 private:
  struct Node {
    int level = 0;
    std::uint64_t start = 0;
    bool empty = true;
    std::vector<double> values;
  };
  void push(Node node);

  std::size_t width_;
  std::vector<Node> stack_;
  std::vector<std::vector<double>> spare_;
  std::vector<double> next_;
};

/// Order statistics across ranks: each rank holds its share of the values of
/// `quantities` quantities (local[q] sorted ascending); returns, on every rank,
/// the value of global rank ranks[j] (0-based) of quantity quantityOf[j]. Exact:
/// a bisection over the ordered bit patterns of doubles, 64 rounds of summed
/// counts, whatever the number of ranks.
std::vector<double> selectAcrossRanks(const std::vector<std::vector<double>>& local,
                                      std::span<const std::size_t> quantityOf, std::span<const std::uint64_t> ranks,
                                      Communicator& comm);

/// Percentiles of every quantity, numpy's way, from values spread over ranks
/// (local[q] sorted, `count` values of each quantity over all ranks).
/// Returns out[q * percents.size() + k].
std::vector<double> percentilesAcrossRanks(const std::vector<std::vector<double>>& local, std::uint64_t count,
                                           std::span<const double> percents, Communicator& comm);

/// Spearman's rank correlation of two equally long series (average ranks for
/// ties); 0 when either is constant.
double spearman(std::span<const double> a, std::span<const double> b);

}  // namespace plumex::mc
