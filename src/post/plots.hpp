// Quick-look figures of a finished job, drawn with PLplot's cairo devices:
// the breakthrough curves of all wells on one chart, and per distribution time
// a plan view of one layer and an x-z section along the row nearest y = 0,
// both as shaded contour maps with a colour bar, the patch and the wells.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "post/job_results.hpp"

namespace plumex::post {

struct PlotOptions {
  std::string format = "png";   // png, svg or pdf
  std::optional<double> z;      // height of the plan view; default the middle of the patch
  bool log = false;             // shade log10 of the concentration
  std::optional<double> floor;  // smallest concentration shown on a log scale
};

// Draws every figure the job's results allow and returns the names written.
std::vector<std::string> plotJob(const FinishedJob& job, const PlotOptions& options);

// Index (from 1) of the coordinate nearest `value`; the first one on a tie.
int nearestIndex(const std::vector<double>& coordinates, double value);

// The contour levels from the lowest to the highest shaded value: linear from 0
// (or the smallest value when it is negative) to the largest; with `log`, in
// log10 from the floor (by default four decades below the largest value).
std::vector<double> contourLevels(double smallest, double largest, bool log, std::optional<double> floor);

}  // namespace plumex::post
