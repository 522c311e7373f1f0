/*
 * Evaluates a job at scattered observations with one breakthrough call per distinct point, and
 * builds the unit-response matrix of a stepwise release. groupByPoint is computed once and reused
 * by evaluateAt, which scatters the grouped results back into observation order; unitResponses
 * runs evaluateAt once per step.
 */
#include "fit/evaluation.hpp"

#include <map>
#include <tuple>

namespace plumex::fit {

// Groups by exact coordinates, in order of first appearance; within a group the times keep
// observation order. Rows at A, B, A give points A, B, times from rows 0, 2, 1, and first 0, 2, 3;
// the final entry closes the last group.
PointGroups groupByPoint(const Observations& observations) {
  std::map<std::tuple<double, double, double>, std::vector<std::size_t>> byPoint;
  std::vector<std::tuple<double, double, double>> order;
  for (std::size_t i = 0; i < observations.rows.size(); ++i) {
    const Point& p = observations.rows[i].point;
    auto key = std::make_tuple(p.x, p.y, p.z);
    auto [it, inserted] = byPoint.try_emplace(key);
    if (inserted) order.push_back(key);
    it->second.push_back(i);
  }
  PointGroups g;
  for (const auto& key : order) {
    g.points.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key)});
    g.first.push_back(g.times.size());
    for (std::size_t i : byPoint[key]) {
      g.times.push_back(observations.rows[i].time);
      g.index.push_back(i);
    }
  }
  g.first.push_back(g.times.size());
  return g;
}

void evaluateAt(const Job& job, const PointGroups& groups, Workspace& workspace, std::vector<double>& buffer,
                std::span<double> out) {
  buffer.resize(groups.times.size());
  for (std::size_t g = 0; g < groups.points.size(); ++g) {
    const std::size_t begin = groups.first[g], count = groups.first[g + 1] - begin;
    breakthrough(job, std::span<const Point>(&groups.points[g], 1),
                 std::span<const double>(groups.times).subspan(begin, count), workspace,
                 std::span<double>(buffer).subspan(begin, count));
  }
  // buffer follows the grouped order, and index maps each entry back to its observation.
  for (std::size_t k = 0; k < groups.index.size(); ++k) out[groups.index[k]] = buffer[k];
}

Job histogramJob(const Job& base, const std::vector<double>& starts, const std::vector<double>& levels) {
  Job job = base;
  job.program = 4;
  job.values.NHIST = static_cast<std::int32_t>(starts.size());
  job.values.HTIME = starts;
  job.values.HCONC = levels;
  return job;
}

Eigen::MatrixXd unitResponses(const Job& base, const std::vector<double>& starts, const Observations& observations) {
  const PointGroups groups = groupByPoint(observations);
  const auto n = static_cast<Eigen::Index>(observations.rows.size()), m = static_cast<Eigen::Index>(starts.size());
  Eigen::MatrixXd G(n, m);
  Workspace workspace;
  std::vector<double> buffer, column(static_cast<std::size_t>(n));
  for (Eigen::Index k = 0; k < m; ++k) {
    std::vector<double> stepStarts{starts[static_cast<std::size_t>(k)]}, levels{1};
    // Step k is a two-step histogram: level 1 from starts[k] and back to 0 at starts[k + 1], while
    // the last step has no end. With starts 0, 10, 20, column 1 is the response to 1 from 10 to
    // 20.
    if (k + 1 < m) stepStarts.push_back(starts[static_cast<std::size_t>(k + 1)]), levels.push_back(0);
    evaluateAt(histogramJob(base, stepStarts, levels), groups, workspace, buffer, column);
    G.col(k) = Eigen::Map<const Eigen::VectorXd>(column.data(), n);
  }
  return G;
}

}  // namespace plumex::fit
