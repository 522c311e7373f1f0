// Evaluation of a job at observations through the library's fast path: the
// observations grouped by point so that each point is one call of
// plumex::breakthrough with its own times, and the unit responses of a
// release history.
#pragma once

#include <Eigen/Dense>
#include <span>
#include <vector>

#include "fit/observations.hpp"
#include "plumex/plumex.hpp"

namespace plumex::fit {

/// The observations grouped by point: each distinct point with its times, and
/// where each value goes in the list of observations.
struct PointGroups {
  std::vector<Point> points;
  std::vector<std::size_t> first;  // first[g] .. first[g + 1]: the group's times
  std::vector<double> times;
  std::vector<std::size_t> index;  // observation of each time
};

PointGroups groupByPoint(const Observations& observations);

/// Evaluates `job` at the observations into out (one per observation) through
/// `workspace`, reusing `buffer`. Throws JobError when a check fails.
void evaluateAt(const Job& job, const PointGroups& groups, Workspace& workspace, std::vector<double>& buffer,
                std::span<double> out);

/// The job as a specified histogram (program 4) with the given steps and
/// levels; the transport values are the base job's.
Job histogramJob(const Job& base, const std::vector<double>& starts, const std::vector<double>& levels);

/// G(i, k): the concentration at observation i of a source that is 1 during
/// step k (from starts[k] to starts[k + 1], the last without end) and 0 else.
Eigen::MatrixXd unitResponses(const Job& base, const std::vector<double>& starts, const Observations& observations);

}  // namespace plumex::fit
