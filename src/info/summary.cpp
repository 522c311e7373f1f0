#include "info/summary.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "export/export_files.hpp"
#include "tooling/text.hpp"

namespace plumex::post {
namespace {

std::string axisText(const char* name, const std::vector<double>& c, double d) {
  return std::string(name) + " " + tooling::shortestText(c.front()) + " to " + tooling::shortestText(c.back()) + " by " +
         tooling::shortestText(d) + " (" + std::to_string(c.size()) + ")";
}

// `value` rounded to two significant digits, so a default threshold reads well.
double twoDigitValue(double value) {
  std::array<char, 32> buf;
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 2).ptr;
  double rounded = value;
  std::from_chars(buf.data(), end, rounded);
  return rounded;
}

}  // namespace

PlumeExtent plumeExtent(const DistributionGrid& grid, const Distribution& d, double above) {
  PlumeExtent e;
  e.xMin = e.yMin = e.zMin = std::numeric_limits<double>::infinity();
  e.xMax = e.yMax = e.zMax = -std::numeric_limits<double>::infinity();
  for (int k = 1; k <= grid.NZ; ++k) {
    for (int j = 1; j <= grid.NY; ++j) {
      for (int i = 1; i <= grid.NX; ++i) {
        if (!(d.concentration[nodeIndex(grid, i, j, k)] > above)) continue;
        ++e.nodes;
        const double x = grid.X[static_cast<std::size_t>(i - 1)], y = grid.Y[static_cast<std::size_t>(j - 1)],
                     z = grid.Z[static_cast<std::size_t>(k - 1)];
        e.xMin = std::min(e.xMin, x), e.xMax = std::max(e.xMax, x);
        e.yMin = std::min(e.yMin, y), e.yMax = std::max(e.yMax, y);
        e.zMin = std::min(e.zMin, z), e.zMax = std::max(e.zMax, z);
      }
    }
  }
  return e;
}

void writeSummary(const FinishedJob& job, std::optional<double> above, std::ostream& out) {
  const ProblemData& p = job.problem;
  // The title as the terminal shows it: an older input file's Latin-1
  // decoded, control characters escaped.
  const std::size_t titleEnd = p.TITLE.find_last_not_of(' ');
  const std::string title =
      titleEnd == std::string::npos ? std::string() : tooling::utf8Text(p.TITLE.substr(0, titleEnd + 1));
  out << "Job " << job.stem << ", program " << job.program.name << ": " << tooling::printable(title, title.size())
      << '\n';
  if (!job.curves.times.empty()) {
    out << "Breakthrough curves: " << p.NOBS << " wells, " << job.curves.times.size() << " output times from "
        << tooling::shortestText(job.curves.times.front()) << " to " << tooling::shortestText(job.curves.times.back()) << '\n';
  } else {
    out << "Breakthrough curves: none\n";
  }
  if (job.distributions.empty()) {
    out << "Distributions: none\n";
    return;
  }
  const DistributionGrid& g = job.grid;
  out << "Grid: " << g.NX << " x " << g.NY << " x " << g.NZ << " nodes; " << axisText("x", g.X, p.DX) << ", "
      << axisText("y", g.Y, p.DY) << ", " << axisText("z", g.Z, p.DZ) << '\n';

  double largest = 0;
  for (const Distribution& d : job.distributions) {
    for (float c : d.concentration) largest = std::max(largest, static_cast<double>(c));
  }
  const double threshold = above.value_or(twoDigitValue(0.01 * largest));
  out << "Plume: nodes above " << tooling::shortestText(threshold)
      << (above ? "" : " (about 1% of the largest concentration; --above sets it)") << '\n';
  for (const Distribution& d : job.distributions) {
    const auto [lo, hi] = std::minmax_element(d.concentration.begin(), d.concentration.end());
    out << "time " << tooling::shortestText(d.time) << ": min " << shortestFloatText(*lo) << ", max " << shortestFloatText(*hi);
    const PlumeExtent e = plumeExtent(g, d, threshold);
    if (e.nodes == 0) {
      out << "; no node above\n";
      continue;
    }
    out << "; " << e.nodes << " nodes above, x " << tooling::shortestText(e.xMin) << " to " << tooling::shortestText(e.xMax)
        << ", y " << tooling::shortestText(e.yMin) << " to " << tooling::shortestText(e.yMax) << ", z " << tooling::shortestText(e.zMin)
        << " to " << tooling::shortestText(e.zMax) << '\n';
  }
}

}  // namespace plumex::post
