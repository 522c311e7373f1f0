#include "info/plume_report.hpp"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <tuple>

#include "export/export_files.hpp"
#include "tooling/csv.hpp"
#include "tooling/text.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::post {
namespace {

using metrics::edgeNames;

// A number for the console: four significant digits.
std::string shortText(double v) {
  if (std::isnan(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

struct Rows {
  tooling::CsvTable csv;
  std::ostringstream table, warnings;
};

std::vector<double> asDoubles(const std::vector<float>& v) { return {v.begin(), v.end()}; }

void gridRows(const FinishedJob& job, const MetricsOptions& o, Rows& rows) {
  const DistributionGrid& g = job.grid;
  const ProblemData& p = job.problem;
  const double z = o.z.value_or(0.5 * (p.Z1 + p.Z2));
  std::vector<double> scan;
  for (double x : g.X) {
    if (x > 0) scan.push_back(x);
  }
  for (const char* name : {"time", "standard", "length", "width", "area", "reaches_edge"}) rows.csv.text(name);
  if (o.exact) rows.csv.text("exact_length");
  rows.csv.endRow();
  for (const Distribution& d : job.distributions) {
    const std::vector<double> values = asDoubles(d.concentration);
    const metrics::GridValues grid{g.X, g.Y, g.Z, p.DX, p.DY, values};
    for (double s : o.standards) {
      const metrics::PlumeMetrics m = metrics::plumeMetrics(grid, s);
      std::optional<double> exact;
      if (o.exact) exact = metrics::furthestCrossing(o.exact(d.time, z), scan, s);
      rows.csv.number(d.time).number(s).number(m.length).number(m.width).number(m.area).text(edgeNames(m.edges));
      if (o.exact) rows.csv.number(exact.value_or(NAN));
      rows.csv.endRow();
      rows.table << "  time " << shortText(d.time) << ", standard " << shortText(s) << ": ";
      if (m.nodes == 0) {
        rows.table << "no node above\n";
        continue;
      }
      rows.table << "length " << shortText(m.length) << ", width " << shortText(m.width) << ", area "
                 << shortText(m.area);
      if (m.edges) rows.table << " (reaches " << edgeNames(m.edges) << ")";
      if (o.exact) rows.table << ", exact length " << (exact ? shortText(*exact) : std::string("-"));
      rows.table << '\n';
      if (m.edges) rows.warnings << "plumex: warning: " << edgeWarning(d.time, s, m.edges, g) << '\n';
    }
  }
}

void wellRows(const FinishedJob& job, const MetricsOptions& o, Rows& rows) {
  for (const char* name : {"well", "standard", "peak", "peak_time", "first_above", "last_above"}) rows.csv.text(name);
  rows.csv.endRow();
  const BreakthroughCurves& curves = job.curves;
  const std::size_t wells = curves.concentration.empty() ? 0 : curves.concentration.front().size();
  for (std::size_t w = 0; w < wells; ++w) {
    std::vector<double> c;
    for (const auto& atTime : curves.concentration) c.push_back(atTime[w]);
    const std::string name = w < o.wellNames.size() ? o.wellNames[w] : std::to_string(w + 1);
    for (double s : o.standards) {
      const metrics::WellMetrics m = metrics::wellMetrics(curves.times, c, s);
      rows.csv.text(name).number(s).number(m.peak).number(m.peakTime).number(m.firstAbove).number(m.lastAbove);
      rows.csv.endRow();
      rows.table << "  well " << tooling::printable(name, name.size()) << ", standard " << shortText(s) << ": peak "
                 << shortText(m.peak)
                 << " at time " << shortText(m.peakTime) << ", above from " << shortText(m.firstAbove) << " to "
                 << shortText(m.lastAbove) << '\n';
    }
  }
}

}  // namespace

std::string edgeWarning(double time, double standard, unsigned edges, const DistributionGrid& grid) {
  std::vector<std::string> reached;
  for (const auto& [bit, name, value] :
       {std::tuple{metrics::EDGE_XMAX, "XMAX", grid.X.empty() ? 0.0 : grid.X.back()},
        {metrics::EDGE_YMIN, "YMIN", grid.Y.empty() ? 0.0 : grid.Y.front()},
        {metrics::EDGE_YMAX, "YMAX", grid.Y.empty() ? 0.0 : grid.Y.back()}}) {
    if ((edges & bit) != 0) reached.push_back(std::string(name) + " = " + tooling::shortestText(value));
  }
  std::string where;
  for (std::size_t n = 0; n < reached.size(); ++n) {
    if (n > 0) where += n + 1 == reached.size() ? " and " : ", ";
    where += reached[n];
  }
  return "at time " + tooling::shortestText(time) + " the plume above " + tooling::shortestText(standard) + " reaches " + where +
         ": extend the grid";
}

std::vector<std::string> writePlumeReport(const FinishedJob& job, const MetricsOptions& options, std::ostream& out,
                                          std::ostream& warnings) {
  const std::vector<std::string> names{job.stem + "_metrics.csv", job.stem + "_wells.csv"};
  for (const std::string& n : names) tooling::checkReplaceableFile(n);
  Rows plume, wells;
  gridRows(job, options, plume);
  wellRows(job, options, wells);
  out << "Plume above each standard (lengths from the source plane x = 0, area of the vertical maxima):\n"
      << (job.distributions.empty() ? std::string("  no distributions\n") : plume.table.str());
  out << "Wells (peak and times above each standard, interpolated between output times):\n"
      << (job.curves.times.empty() ? std::string("  no breakthrough curves\n") : wells.table.str());
  warnings << plume.warnings.str();
  tooling::writeWholeFile(names[0], plume.csv.str());
  tooling::writeWholeFile(names[1], wells.csv.str());
  for (const std::string& n : names) out << "Wrote " << n << '\n';
  return names;
}

}  // namespace plumex::post
