#include "mc/sampling.hpp"

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <numbers>
#include <numeric>

#include "mc/random_stream.hpp"

namespace plumex::mc {
namespace {

using Matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

std::vector<std::uint64_t> idsOf(const SamplingPlan& plan) {
  std::vector<std::uint64_t> ids;
  for (const auto& p : plan.parameters) ids.push_back(parameterId(p.name));
  return ids;
}

// The target matrix of the plan: unit diagonal, the given pairs, zero elsewhere.
std::vector<double> targetMatrix(const SamplingPlan& plan) {
  const std::size_t m = plan.parameters.size();
  std::vector<double> target(m * m, 0.0);
  for (std::size_t j = 0; j < m; ++j) target[j * m + j] = 1.0;
  for (const auto& c : plan.correlations) {
    if (c.first == c.second || c.first >= m || c.second >= m)
      throw SamplingError("a correlation must join two different varied parameters");
    if (!(std::abs(c.rho) < 1)) throw SamplingError("a rank correlation must lie strictly between -1 and 1");
    target[c.first * m + c.second] = target[c.second * m + c.first] = c.rho;
  }
  return target;
}

// Ranks 0 .. n-1 of a column; ties broken by row, so that the result is the
// same on every machine.
std::vector<std::uint32_t> ranksOf(const Matrix& t, Eigen::Index column) {
  const auto n = static_cast<std::uint32_t>(t.rows());
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return t(a, column) < t(b, column); });
  std::vector<std::uint32_t> rank(n);
  for (std::uint32_t r = 0; r < n; ++r) rank[order[r]] = r;
  return rank;
}

}  // namespace

SampleTable drawProbabilities(const SamplingPlan& plan) {
  SampleTable table;
  table.rows = plan.realisations;
  table.columns = plan.parameters.size();
  table.values.resize(table.rows * table.columns);
  const auto ids = idsOf(plan);
  const double n = plan.realisations;
  for (std::size_t p = 0; p < table.columns; ++p) {
    std::vector<std::uint32_t> strata;
    if (plan.method == SamplingMethod::latinHypercube)
      strata = permutation(plan.seed, ids[p], Purpose::strata, plan.realisations);
    for (std::size_t i = 0; i < table.rows; ++i) {
      const double v = uniform01(plan.seed, i, ids[p], Purpose::value);
      // The stratum's upper end stays below 1: (N - 1 + v) / N < 1 for v < 1.
      table.values[i * table.columns + p] = strata.empty() ? v : (strata[i] + v) / n;
    }
  }
  if (!plan.correlations.empty()) imposeRankCorrelation(table, targetMatrix(plan), ids, plan.seed);
  return table;
}

SampleTable drawValues(const SamplingPlan& plan) {
  SampleTable table = drawProbabilities(plan);
  for (std::size_t i = 0; i < table.rows; ++i)
    for (std::size_t p = 0; p < table.columns; ++p) {
      double& v = table.values[i * table.columns + p];
      v = quantile(plan.parameters[p].distribution, v);
    }
  return table;
}

void imposeRankCorrelation(SampleTable& table, const std::vector<double>& target,
                           const std::vector<std::uint64_t>& parameterIds, std::uint64_t seed) {
  const auto n = static_cast<Eigen::Index>(table.rows);
  const auto m = static_cast<Eigen::Index>(table.columns);
  if (n < 3 || m < 2) return;
  // Normal scores correlate in ranks as 6/pi asin(r/2): aim the scores'
  // correlation at 2 sin(pi rho / 6) so that the ranks reach rho.
  Matrix c(m, m);
  for (Eigen::Index a = 0; a < m; ++a)
    for (Eigen::Index b = 0; b < m; ++b)
      c(a, b) = a == b ? 1.0 : 2 * std::sin(std::numbers::pi * target[a * m + b] / 6);
  Eigen::LLT<Matrix> targetFactor(c);
  if (targetFactor.info() != Eigen::Success) throw SamplingError("the rank correlations are not positive definite");

  // Van der Waerden scores, in a random order per column.
  const boost::math::normal_distribution<> standard;
  std::vector<double> scores(table.rows);
  for (Eigen::Index k = 0; k < n; ++k)
    scores[k] = boost::math::quantile(standard, (static_cast<double>(k) + 1.0) / (static_cast<double>(n) + 1.0));
  Matrix s(n, m);
  for (Eigen::Index j = 0; j < m; ++j) {
    const auto order = permutation(seed, parameterIds[j], Purpose::scores, static_cast<std::uint32_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) s(i, j) = scores[order[i]];
  }
  // Remove the scores' own chance correlation (factor of their correlation
  // matrix E = Q Q^T) and impose the target's (C = P P^T): T = S (P Q^-1)^T.
  // The sums run in plain loops, row by row, so that their order (and so
  // every bit) never depends on the machine's cache sizes.
  const Eigen::RowVectorXd mean = s.colwise().mean();
  Matrix e = Matrix::Zero(m, m);
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index a = 0; a < m; ++a)
      for (Eigen::Index b = 0; b < m; ++b) e(a, b) += (s(i, a) - mean(a)) * (s(i, b) - mean(b));
  Matrix correlation(m, m);
  for (Eigen::Index a = 0; a < m; ++a)
    for (Eigen::Index b = 0; b < m; ++b) correlation(a, b) = e(a, b) / std::sqrt(e(a, a) * e(b, b));
  Eigen::LLT<Matrix> sampleFactor(correlation);
  if (sampleFactor.info() != Eigen::Success)
    throw SamplingError("too few realisations to impose the rank correlations");
  const Matrix lower = targetFactor.matrixL();
  const Matrix q = sampleFactor.matrixL();
  const Matrix transform = lower * q.inverse();
  Matrix t(n, m);
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index a = 0; a < m; ++a) {
      double sum = 0;
      for (Eigen::Index b = 0; b < m; ++b) sum += s(i, b) * transform(a, b);
      t(i, a) = sum;
    }

  std::vector<double> column(table.rows);
  for (Eigen::Index j = 0; j < m; ++j) {
    for (Eigen::Index i = 0; i < n; ++i) column[i] = table.values[i * m + j];
    std::sort(column.begin(), column.end());
    const auto rank = ranksOf(t, j);
    for (Eigen::Index i = 0; i < n; ++i) table.values[i * m + j] = column[rank[i]];
  }
}

}  // namespace plumex::mc
