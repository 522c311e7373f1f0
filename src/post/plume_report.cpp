/*
 * Computes plume and well metrics of a finished job and reports them twice: as tables on the
 * console and as two CSV files beside the job. gridRows and wellRows each fill a Rows with CSV
 * text, console lines and, for the grid, edge warnings, one row per result time or well and per
 * standard. writePlumeReport prints both tables, passes on the warnings, then writes each file
 * whole through writeWhole.
 */
#include "post/plume_report.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unistd.h>

#include "post/export_files.hpp"

namespace plumex::post {
namespace {

// A number for the console: four significant digits.
std::string shortText(double v) {
  if (std::isnan(v)) return "-";
  char text[32];
  // Four significant digits: 3.14159 prints as "3.142".
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

// A number for a CSV cell: every digit that matters; empty for none.
std::string cell(double v) { return std::isnan(v) ? std::string() : shortestText(v); }

void writeWhole(const std::string& name, const std::string& text) {
  // The process id in the temporary name keeps two processes writing the same report from sharing
  // one partial file; the rename puts only complete text in place.
  const std::string partial = name + ".partial-" + std::to_string(::getpid());
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << text;
    // close() flushes, so a failure on the last write is caught before the rename.
    file.close();
    if (!file) {
      std::filesystem::remove(partial);
      throw OutputFailure("cannot write " + name);
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, name, ec);
  if (ec) {
    std::filesystem::remove(partial);
    throw OutputFailure("cannot write " + name + ": " + ec.message());
  }
}

struct Rows {
  std::ostringstream csv, table, warnings;
};

std::vector<double> asDoubles(const std::vector<float>& v) { return {v.begin(), v.end()}; }

void gridRows(const FinishedJob& job, const MetricsOptions& o, Rows& rows) {
  const DistributionGrid& g = job.grid;
  const ProblemData& p = job.problem;
  const double z = o.z.value_or(0.5 * (p.Z1 + p.Z2));
  std::vector<double> scan;
  // Only nodes with x > 0 are scanned, since lengths are measured from the source plane x = 0.
  for (double x : g.X) {
    if (x > 0) scan.push_back(x);
  }
  rows.csv << "time,standard,length,width,area,reaches_edge" << (o.exact ? ",exact_length" : "") << '\n';
  for (const Distribution& d : job.distributions) {
    const std::vector<double> values = asDoubles(d.concentration);
    const GridValues grid{g.X, g.Y, g.Z, p.DX, p.DY, values};
    for (double s : o.standards) {
      const PlumeMetrics m = plumeMetrics(grid, s);
      std::optional<double> exact;
      // The exact length asks the callback for the profile at this time and height z and bisects
      // it to the default relative tolerance. When there is no crossing, the cell stays empty.
      if (o.exact) exact = furthestCrossing(o.exact(d.time, z), scan, s);
      rows.csv << cell(d.time) << ',' << cell(s) << ',' << cell(m.length) << ',' << cell(m.width) << ','
               << cell(m.area) << ',' << edgeNames(m.edges);
      if (o.exact) rows.csv << ',' << (exact ? cell(*exact) : std::string());
      rows.csv << '\n';
      rows.table << "  time " << shortText(d.time) << ", standard " << shortText(s) << ": ";
      // The CSV keeps a row even when no node is above the standard, with its metrics at 0; the
      // table says "no node above" instead.
      if (m.nodes == 0) {
        rows.table << "no node above\n";
        continue;
      }
      rows.table << "length " << shortText(m.length) << ", width " << shortText(m.width) << ", area "
                 << shortText(m.area);
      if (m.edges) rows.table << " (reaches " << edgeNames(m.edges) << ")";
      if (o.exact) rows.table << ", exact length " << (exact ? shortText(*exact) : std::string("-"));
      rows.table << '\n';
      // One warning for each time and standard whose plume reaches an edge of the grid.
      if (m.edges) rows.warnings << "plumex: warning: " << edgeWarning(d.time, s, m.edges, g) << '\n';
    }
  }
}

void wellRows(const FinishedJob& job, const MetricsOptions& o, Rows& rows) {
  rows.csv << "well,standard,peak,peak_time,first_above,last_above\n";
  const BreakthroughCurves& curves = job.curves;
  // The number of wells comes from the first time's row. With no times there are no wells, and the
  // CSV holds only its header.
  const std::size_t wells = curves.concentration.empty() ? 0 : curves.concentration.front().size();
  for (std::size_t w = 0; w < wells; ++w) {
    std::vector<double> c;
    for (const auto& atTime : curves.concentration) c.push_back(atTime[w]);
    // Wells without a given name are numbered from 1.
    const std::string name = w < o.wellNames.size() ? o.wellNames[w] : std::to_string(w + 1);
    for (double s : o.standards) {
      const WellMetrics m = wellMetrics(curves.times, c, s);
      rows.csv << name << ',' << cell(s) << ',' << cell(m.peak) << ',' << cell(m.peakTime) << ','
               << cell(m.firstAbove) << ',' << cell(m.lastAbove) << '\n';
      rows.table << "  well " << name << ", standard " << shortText(s) << ": peak " << shortText(m.peak)
                 << " at time " << shortText(m.peakTime) << ", above from " << shortText(m.firstAbove) << " to "
                 << shortText(m.lastAbove) << '\n';
    }
  }
}

}  // namespace

std::string edgeWarning(double time, double standard, unsigned edges, const DistributionGrid& grid) {
  std::vector<std::string> reached;
  // Bits are checked in a fixed order, XMAX, YMIN, YMAX, each paired with the grid coordinate it
  // stands for; an empty axis gives 0.
  for (const auto& [bit, name, value] :
       {std::tuple{EDGE_XMAX, "XMAX", grid.X.empty() ? 0.0 : grid.X.back()},
        {EDGE_YMIN, "YMIN", grid.Y.empty() ? 0.0 : grid.Y.front()},
        {EDGE_YMAX, "YMAX", grid.Y.empty() ? 0.0 : grid.Y.back()}}) {
    if ((edges & bit) != 0) reached.push_back(std::string(name) + " = " + shortestText(value));
  }
  std::string where;
  for (std::size_t n = 0; n < reached.size(); ++n) {
    // The last two parts are joined by "and", earlier ones by commas: all three bits give "XMAX =
    // 100, YMIN = -50 and YMAX = 50".
    if (n > 0) where += n + 1 == reached.size() ? " and " : ", ";
    where += reached[n];
  }
  return "at time " + shortestText(time) + " the plume above " + shortestText(standard) + " reaches " + where +
         ": extend the grid";
}

std::vector<std::string> writePlumeReport(const FinishedJob& job, const MetricsOptions& options, std::ostream& out,
                                          std::ostream& warnings) {
  Rows plume, wells;
  gridRows(job, options, plume);
  wellRows(job, options, wells);
  out << "Plume above each standard (lengths from the source plane x = 0, area of the vertical maxima):\n"
      << (job.distributions.empty() ? std::string("  no distributions\n") : plume.table.str());
  out << "Wells (peak and times above each standard, interpolated between output times):\n"
      << (job.curves.times.empty() ? std::string("  no breakthrough curves\n") : wells.table.str());
  warnings << plume.warnings.str();
  const std::vector<std::string> names{job.stem + "_metrics.csv", job.stem + "_wells.csv"};
  // Both files are written after the console output. A failure on the first throws OutputFailure
  // before the second is written.
  writeWhole(names[0], plume.csv.str());
  writeWhole(names[1], wells.csv.str());
  for (const std::string& n : names) out << "Wrote " << n << '\n';
  return names;
}

}  // namespace plumex::post
