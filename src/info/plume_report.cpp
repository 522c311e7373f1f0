/*
 * Builds the plume and well metrics tables. gridRows and wellRows each fill a Rows (a CSV table,
 * console lines and warnings) from one Results and MetricsOptions. metricsTables gives both Rows
 * the same optional job clock, so dated columns appear in both files or in neither.
 * writePlumeReport checks both target files before computing anything, prints the console lines
 * with placeholders where there are no times, passes the edge warnings on, and then writes each
 * CSV whole. edgeWarning turns the edge bits of one extent into the text of those warnings.
 */
#include "info/plume_report.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string_view>
#include <tuple>

#include "jobs/dates.hpp"
#include "tooling/csv.hpp"
#include "tooling/text.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::post {
namespace {

using metrics::edgeNames;

// A number for the console: four significant digits.
std::string shortText(double v) {
  // NaN marks an absent time or length and prints as a dash rather than through the format.
  if (std::isnan(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

// One output's accumulators: header and rows go to csv, readable lines go to table, and edge
// warnings go to warnings, which only gridRows writes.
struct Rows {
  tooling::CsvTable csv;
  std::ostringstream table, warnings;
  std::optional<jobs::JobClock> clock;  // with a [time] origin: a date beside each time
};

// A time's date cell, only with a clock (empty for no time: never above).
void dateCell(Rows& rows, double t) {
  // The date column exists only with a clock, so the cell is skipped without one to keep rows
  // aligned with the header. A NaN time gets an empty cell instead of a date.
  if (rows.clock) rows.csv.text(std::isnan(t) ? std::string() : rows.clock->date(t));
}

// A time for the console, with its date when the job has a clock: "7300 (2039-12-27)".
std::string timeText(const Rows& rows, double t) {
  if (!rows.clock || std::isnan(t)) return shortText(t);
  return shortText(t) + " (" + rows.clock->date(t) + ")";
}

void gridRows(const Results& r, const MetricsOptions& o, Rows& rows) {
  const GridAxes& g = r.grid;
  const ProblemData& p = r.job.values;
  const std::vector<double>& c = r.quantity("concentration").grid;
  // The default height is the midpoint of Z1 and Z2; for example, Z1 = 2 and Z2 = 8 give z = 5.
  const double z = o.z.value_or(0.5 * (p.Z1 + p.Z2));
  std::vector<double> scan;
  // The exact length scans only x > 0, downstream of the source plane.
  for (double x : g.x) {
    if (x > 0) scan.push_back(x);
  }
  rows.csv.text("time");
  if (rows.clock) rows.csv.text("date");
  for (const char* name : {"standard", "length", "width", "area", "reaches_edge"}) rows.csv.text(name);
  if (o.exact) rows.csv.text("exact_length");
  rows.csv.endRow();
  for (std::size_t n = 0; n < r.gridTimes.size(); ++n) {
    const double time = r.gridTimes[n];
    // The r.nodes() values of time n are contiguous from gridIndex(n, 0, 0, 0).
    const std::span<const double> values(c.data() + r.gridIndex(n, 0, 0, 0), r.nodes());
    const metrics::GridValues grid{g.x, g.y, g.z, p.DX, p.DY, values};
    for (double s : o.standards) {
      const metrics::PlumeMetrics m = metrics::plumeMetrics(grid, s);
      std::optional<double> exact;
      // furthestCrossing may return no value; the CSV then gets NaN and the console a dash.
      if (o.exact) exact = metrics::furthestCrossing(o.exact(time, z), scan, s);
      rows.csv.number(time);
      dateCell(rows, time);
      rows.csv.number(s).number(m.length).number(m.width).number(m.area).text(edgeNames(m.edges));
      if (o.exact) rows.csv.number(exact.value_or(NAN));
      rows.csv.endRow();
      rows.table << "  time " << timeText(rows, time) << ", standard " << shortText(s) << ": ";
      // With no node above the standard the console line stops here, but the CSV row has already
      // been written.
      if (m.nodes == 0) {
        rows.table << "no node above\n";
        continue;
      }
      rows.table << "length " << shortText(m.length) << ", width " << shortText(m.width) << ", area "
                 << shortText(m.area);
      if (m.edges) rows.table << " (reaches " << edgeNames(m.edges) << ")";
      if (o.exact) rows.table << ", exact length " << (exact ? shortText(*exact) : std::string("-"));
      rows.table << '\n';
      // Only an extent that touches an edge produces a warning, one per time and standard.
      if (m.edges) rows.warnings << "plumex: warning: " << edgeWarning(time, s, m.edges, g) << '\n';
    }
  }
}

void wellRows(const Results& r, const MetricsOptions& o, Rows& rows) {
  // With a clock, a date column follows each of peak_time, first_above and last_above, matching
  // the three dateCell calls per row below.
  for (const char* name : {"well", "standard", "peak", "peak_time", "first_above", "last_above"}) {
    rows.csv.text(name);
    const std::string_view column(name);
    if (rows.clock && column == "peak_time") rows.csv.text("peak_date");
    if (rows.clock && column.ends_with("_above")) rows.csv.text(std::string(column) + "_date");
  }
  rows.csv.endRow();
  const std::vector<double>& values = r.quantity("concentration").wells;
  // Without well times there are no curves, so no well rows are written even when wells exist.
  const std::size_t wells = r.wellTimes.empty() ? 0 : r.wells.size();
  for (std::size_t w = 0; w < wells; ++w) {
    const std::span<const double> c(values.data() + r.wellIndex(w, 0), r.wellTimes.size());
    const std::string name = w < o.wellNames.size() ? o.wellNames[w] : std::to_string(w + 1);
    for (double s : o.standards) {
      const metrics::WellMetrics m = metrics::wellMetrics(r.wellTimes, c, s);
      rows.csv.text(name).number(s).number(m.peak);
      for (double t : {m.peakTime, m.firstAbove, m.lastAbove}) {
        rows.csv.number(t);
        dateCell(rows, t);
      }
      rows.csv.endRow();
      rows.table << "  well " << tooling::printable(name, name.size());
      if (w < o.wellNotes.size() && !o.wellNotes[w].empty()) rows.table << " (" << o.wellNotes[w] << ")";
      rows.table << ", standard " << shortText(s) << ": peak " << shortText(m.peak) << " at time "
                 << timeText(rows, m.peakTime) << ", above from " << timeText(rows, m.firstAbove) << " to "
                 << timeText(rows, m.lastAbove) << '\n';
    }
  }
}

}  // namespace

std::string edgeWarning(double time, double standard, unsigned edges, const GridAxes& grid) {
  std::vector<std::string> reached;
  // Checks the three edge bits in a fixed order (XMAX, YMIN, YMAX) and reports that edge's grid
  // coordinate, or 0 for an empty axis.
  for (const auto& [bit, name, value] : {std::tuple{metrics::EDGE_XMAX, "XMAX", grid.x.empty() ? 0.0 : grid.x.back()},
                                         {metrics::EDGE_YMIN, "YMIN", grid.y.empty() ? 0.0 : grid.y.front()},
                                         {metrics::EDGE_YMAX, "YMAX", grid.y.empty() ? 0.0 : grid.y.back()}}) {
    if ((edges & bit) != 0) reached.push_back(std::string(name) + " = " + tooling::shortestText(value));
  }
  std::string where;
  for (std::size_t n = 0; n < reached.size(); ++n) {
    // Joins with commas and puts " and " before the last item: two edges read "A and B", three
    // read "A, B and C".
    if (n > 0) where += n + 1 == reached.size() ? " and " : ", ";
    where += reached[n];
  }
  return "at time " + tooling::shortestText(time) + " the plume above " + tooling::shortestText(standard) +
         " reaches " + where + ": extend the grid";
}

MetricsTables metricsTables(const Results& results, const MetricsOptions& options) {
  Rows plume, wells;
  // JobClock::of gives nullopt without a usable time origin, which leaves both tables without date
  // columns.
  plume.clock = wells.clock = jobs::JobClock::of(results.labels);
  gridRows(results, options, plume);
  wellRows(results, options, wells);
  return {plume.csv.str(), wells.csv.str(), plume.table.str(), wells.table.str(), plume.warnings.str()};
}

std::vector<std::string> writePlumeReport(const Results& results, const std::string& stem,
                                          const MetricsOptions& options, std::ostream& out, std::ostream& warnings) {
  const std::vector<std::string> names{stem + "_metrics.csv", stem + "_wells.csv"};
  // Checking both names first means a bad target leaves neither file written.
  for (const std::string& n : names) tooling::checkReplaceableFile(n);
  const MetricsTables tables = metricsTables(results, options);
  // The tables are built even when there are no times; the console then shows a placeholder
  // instead of their lines.
  out << "Plume above each standard (lengths from the source plane x = 0, area of the vertical maxima):\n"
      << (results.gridTimes.empty() ? std::string("  no distributions\n") : tables.plumeLines);
  out << "Wells (peak and times above each standard, interpolated between output times):\n"
      << (results.wellTimes.empty() ? std::string("  no breakthrough curves\n") : tables.wellLines);
  warnings << tables.warnings;
  tooling::writeWholeFile(names[0], tables.plumeCsv);
  tooling::writeWholeFile(names[1], tables.wellsCsv);
  for (const std::string& n : names) out << "Wrote " << n << '\n';
  return names;
}

}  // namespace plumex::post
