// The doubles of a run as they are computed, before they are rounded for its
// files, for a caller that keeps them (plumex run writes them to its results
// file). A run without one writes its files as ever; the values a run hands
// over are those it writes, in the same order.
#pragma once

#include <cstdint>
#include <span>

namespace plumex {

struct PreparedJob;

class RunValues {
 public:
  virtual ~RunValues() = default;
  /// Before the runs: the job after its checks (its output times, its grid).
  virtual void prepared(const PreparedJob& job) = 0;
  /// Output times first .. first + count - 1 (from 1): count * NOBS values,
  /// [time][well], once their groups have been written.
  virtual void wells(std::int32_t first, std::int32_t count, std::span<const double> values) = 0;
  /// Distribution time n (from 1): every node, x fastest, then y, then z, once
  /// its layers have been written.
  virtual void grid(std::int32_t n, std::span<const double> values) = 0;
};

}  // namespace plumex
