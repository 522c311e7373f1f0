// The results of a run as it goes: the doubles the driver hands over
// (driver/run_values.hpp) kept in a Results, which plumex run writes as its
// results file beside the programs' files. The values are those of the
// programs' files before rounding, the same doubles evaluate() gives.
#pragma once

#include <utility>

#include "driver/run_values.hpp"
#include "plumex/results.hpp"

namespace plumex::detail {

class RunResults final : public RunValues {
 public:
  /// `labels` name the job (see JobLabels: what they leave empty is filled;
  /// well names of another number of wells than the run's are not used).
  RunResults(int program, JobLabels labels);

  void prepared(const PreparedJob& job) override;
  void wells(std::int32_t first, std::int32_t count, std::span<const double> values) override;
  void grid(std::int32_t n, std::span<const double> values) override;

  /// The results, complete once the run has finished.
  const Results& results() const { return results_; }
  /// The results, moved out (the run has finished).
  Results take() { return std::move(results_); }

 private:
  Results results_;
};

}  // namespace plumex::detail
