// The summary of a job's results: program, title, grid, times, and per
// distribution time the smallest and largest concentration (as the float32 the
// grid files hold) and the extent of the nodes above a threshold.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "plumex/results.hpp"

namespace plumex::post {

// The box around the nodes whose concentration lies above a threshold.
struct PlumeExtent {
  std::size_t nodes = 0;  // how many lie above; the bounds mean nothing when 0
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
};

// The nodes of distribution time `time` (from 0) of the quantity "concentration".
PlumeExtent plumeExtent(const Results& results, std::size_t time, double above);

// The job's lines: program and title, the breakthrough curves, the grid
// ("Distributions: none" without one). `stem` names the job.
void writeJobSummary(const Results& results, const std::string& stem, std::ostream& out);

// Per distribution time the smallest and largest concentration and the nodes
// above `above`, which defaults to 1% of the largest concentration of all
// times, to two digits; nothing without distributions.
void writePlumeExtents(const Results& results, std::optional<double> above, std::ostream& out);

// Both of the above.
void writeSummary(const Results& results, const std::string& stem, std::optional<double> above, std::ostream& out);

}  // namespace plumex::post
