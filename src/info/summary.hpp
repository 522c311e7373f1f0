// The summary of a finished job: program, title, grid, times, and per
// distribution time the smallest and largest concentration and the extent of
// the nodes above a threshold.
#pragma once

#include <optional>
#include <ostream>

#include "run/job_results.hpp"

namespace plumex::post {

// The box around the nodes whose concentration lies above a threshold.
struct PlumeExtent {
  std::size_t nodes = 0;  // how many lie above; the bounds mean nothing when 0
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
};

PlumeExtent plumeExtent(const DistributionGrid& grid, const Distribution& d, double above);

// `above` defaults to 1% of the largest concentration of all times, to two digits.
void writeSummary(const FinishedJob& job, std::optional<double> above, std::ostream& out);

}  // namespace plumex::post
