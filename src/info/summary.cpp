/*
 * Produces the plain-text summary of a job's results. writeJobSummary prints the program, title,
 * curves and grid. writePlumeExtents prints, for each distribution time, the value range and the
 * bounding box of the nodes above a threshold, which plumeExtent finds. The default threshold is
 * one percent of the largest grid value across all times, rounded to two significant digits.
 */
#include "info/summary.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "tooling/text.hpp"

namespace plumex::post {
namespace {

// Expects a non-empty axis, since front and back are read directly. For example, x from 0 to 200
// in steps of 10 with DX 10 reads "x 0 to 200 by 10 (21)".
std::string axisText(const char* name, const std::vector<double>& c, double d) {
  return std::string(name) + " " + tooling::shortestText(c.front()) + " to " + tooling::shortestText(c.back()) +
         " by " + tooling::shortestText(d) + " (" + std::to_string(c.size()) + ")";
}

// `value` rounded to two significant digits, so a default threshold reads well.
double twoDigitValue(double value) {
  std::array<char, 32> buf;
  // to_chars in general format with precision 2 rounds to two significant digits; for example,
  // 0.01234 becomes "0.012", which reads back as 0.012. If parsing fails, the unrounded value is
  // kept.
  const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 2).ptr;
  double rounded = value;
  std::from_chars(buf.data(), end, rounded);
  return rounded;
}

}  // namespace

PlumeExtent plumeExtent(const Results& r, std::size_t time, double above) {
  const std::vector<double>& c = r.quantity("concentration").grid;
  PlumeExtent e;
  // Bounds start inverted so that the first node above sets them; with no node above they stay
  // infinite.
  e.xMin = e.yMin = e.zMin = std::numeric_limits<double>::infinity();
  e.xMax = e.yMax = e.zMax = -std::numeric_limits<double>::infinity();
  const GridAxes& g = r.grid;
  for (std::size_t k = 0; k < g.z.size(); ++k) {
    for (std::size_t j = 0; j < g.y.size(); ++j) {
      for (std::size_t i = 0; i < g.x.size(); ++i) {
        // The negated comparison treats NaN concentrations as not above.
        if (!(c[r.gridIndex(time, k, j, i)] > above)) continue;
        ++e.nodes;
        e.xMin = std::min(e.xMin, g.x[i]), e.xMax = std::max(e.xMax, g.x[i]);
        e.yMin = std::min(e.yMin, g.y[j]), e.yMax = std::max(e.yMax, g.y[j]);
        e.zMin = std::min(e.zMin, g.z[k]), e.zMax = std::max(e.zMax, g.z[k]);
      }
    }
  }
  return e;
}

void writeJobSummary(const Results& r, const std::string& stem, std::ostream& out) {
  const ProblemData& p = r.job.values;
  // The title as the terminal shows it: an older input file's Latin-1
  // decoded, control characters escaped.
  const std::size_t titleEnd = p.TITLE.find_last_not_of(' ');
  // An empty or all-space title becomes empty; trailing spaces are trimmed.
  const std::string title =
      titleEnd == std::string::npos ? std::string() : tooling::utf8Text(p.TITLE.substr(0, titleEnd + 1));
  out << "Job " << stem << ", program Plumex" << r.job.program << ": " << tooling::printable(title, title.size())
      << '\n';
  if (!r.wellTimes.empty()) {
    out << "Breakthrough curves: " << r.wells.size() << " wells, " << r.wellTimes.size() << " output times from "
        << tooling::shortestText(r.wellTimes.front()) << " to " << tooling::shortestText(r.wellTimes.back()) << '\n';
  } else {
    out << "Breakthrough curves: none\n";
  }
  // Without grid times the grid line is replaced, and the axes are never read.
  if (r.gridTimes.empty()) {
    out << "Distributions: none\n";
    return;
  }
  const GridAxes& g = r.grid;
  out << "Grid: " << g.x.size() << " x " << g.y.size() << " x " << g.z.size() << " nodes; " << axisText("x", g.x, p.DX)
      << ", " << axisText("y", g.y, p.DY) << ", " << axisText("z", g.z, p.DZ) << '\n';
}

void writePlumeExtents(const Results& r, std::optional<double> above, std::ostream& out) {
  if (r.gridTimes.empty()) return;
  const std::vector<double>& c = r.quantity("concentration").grid;
  double largest = 0;
  // largest starts at 0, so when every value is negative the default threshold is 0.
  for (double v : c) largest = std::max(largest, v);
  const double threshold = above.value_or(twoDigitValue(0.01 * largest));
  out << "Plume: nodes above " << tooling::shortestText(threshold)
      << (above ? "" : " (about 1% of the largest concentration; --above sets it)") << '\n';
  for (std::size_t n = 0; n < r.gridTimes.size(); ++n) {
    const auto first = c.begin() + static_cast<std::ptrdiff_t>(r.gridIndex(n, 0, 0, 0));
    // Each time's block of nodes() values is scanned on its own for its min and max.
    const auto [lo, hi] = std::minmax_element(first, first + static_cast<std::ptrdiff_t>(r.nodes()));
    out << "time " << tooling::shortestText(r.gridTimes[n]) << ": min "
        << tooling::shortestFloatText(static_cast<float>(*lo)) << ", max "
        << tooling::shortestFloatText(static_cast<float>(*hi));
    const PlumeExtent e = plumeExtent(r, n, threshold);
    if (e.nodes == 0) {
      out << "; no node above\n";
      continue;
    }
    out << "; " << e.nodes << " nodes above, x " << tooling::shortestText(e.xMin) << " to "
        << tooling::shortestText(e.xMax) << ", y " << tooling::shortestText(e.yMin) << " to "
        << tooling::shortestText(e.yMax) << ", z " << tooling::shortestText(e.zMin) << " to "
        << tooling::shortestText(e.zMax) << '\n';
  }
}

void writeSummary(const Results& r, const std::string& stem, std::optional<double> above, std::ostream& out) {
  writeJobSummary(r, stem, out);
  writePlumeExtents(r, above, out);
}

}  // namespace plumex::post
