// Sampling of the uncertain values: Latin hypercube or plain random
// probabilities per parameter, rank correlations imposed by the Iman-Conover
// method, then each probability turned into a value by its distribution.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mc/distribution.hpp"
#include "tooling/failure.hpp"

namespace plumex::mc {

enum class SamplingMethod { latinHypercube, random };

/// A target rank (Spearman) correlation between parameters first and second
/// (indices into SamplingPlan::parameters).
struct RankCorrelation {
  std::size_t first = 0, second = 0;
  double rho = 0;
};

struct SampledParameter {
  std::string name;  // the key; its identity seeds its numbers
  Distribution distribution;
};

struct SamplingPlan {
  std::vector<SampledParameter> parameters;
  std::uint64_t seed = 0;
  std::uint32_t realisations = 0;
  SamplingMethod method = SamplingMethod::latinHypercube;
  std::vector<RankCorrelation> correlations;
};

/// A rectangular table: row per realisation, column per parameter.
struct SampleTable {
  std::size_t rows = 0, columns = 0;
  std::vector<double> values;  // values[row * columns + column]
  double at(std::size_t row, std::size_t column) const { return values[row * columns + column]; }
};

/// Thrown for a correlation matrix that no sample can have (not positive
/// definite, |rho| >= 1, a parameter correlated with itself): a refusal
/// (status 1) of its own type, which the reader of the uncertainty file
/// catches to name the file and its [correlations].
class SamplingError : public tooling::Failure {
 public:
  explicit SamplingError(const std::string& message) : Failure(tooling::REFUSEDSTATUS, message) {}
};

/// The probabilities in (0, 1) of every realisation and parameter.
///   Latin hypercube: u = (pi_p(i) + v) / N with pi_p a permutation of the N
///   strata drawn from (seed, parameter) alone and v uniform from
///   (seed, i, parameter): one value in each stratum per parameter.
///   Random: u uniform from (seed, i, parameter).
/// With correlations, the columns are then reordered (Iman-Conover with van der
/// Waerden scores) so that their rank correlations approach the targets; each
/// column keeps its own values.
SampleTable drawProbabilities(const SamplingPlan& plan);

/// The values: each probability through its parameter's quantile function.
SampleTable drawValues(const SamplingPlan& plan);

/// Iman-Conover: reorders the rows of each column of `table` so that the rank
/// correlation matrix approaches `target` (a full symmetric matrix, columns x
/// columns, unit diagonal). Scores are permuted from (seed, parameter id).
void imposeRankCorrelation(SampleTable& table, const std::vector<double>& target,
                           const std::vector<std::uint64_t>& parameterIds, std::uint64_t seed);

}  // namespace plumex::mc
