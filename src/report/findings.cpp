/*
 * Builds the report's HTML findings section from a run's results. findingsSection first notes
 * which quantities have no standard, then appends three tables in order: wells, control planes and
 * the plume on the grid. Each table walks receptors or grid times, then quantities, then that
 * quantity's standards, turning metrics::wellMetrics or metrics::plumeMetrics into rows of text
 * through readable and the ReadingClock. Every table passes through findingsTable and then
 * htmlTable, which escapes each cell. in.standards is indexed by quantity, so it needs an entry
 * for each of r.quantities.
 */
#include "report/findings.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "info/site_info.hpp"
#include "metrics/plume_metrics.hpp"
#include "report/html.hpp"
#include "report/reading.hpp"

namespace plumex::report {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A table whose column "species" is left out for a job of one unnamed
// quantity (the programs' "concentration"): it would say nothing.
std::string findingsTable(const Results& r, std::vector<std::string> header, Rows rows) {
  // The column is dropped only for exactly one quantity named "concentration"; it is erased from
  // the header and, at the same index, from every row, so header and rows stay aligned.
  const bool unnamed = r.quantities.size() == 1 && r.quantities.front().name == "concentration";
  const auto column = std::find(header.begin(), header.end(), "species");
  if (unnamed && column != header.end()) {
    // The index is taken before the erase, because erasing invalidates the iterator `column`.
    const auto at = column - header.begin();
    header.erase(column);
    for (auto& row : rows) row.erase(row.begin() + at);
  }
  return htmlTable(header, rows);
}

// ("peak", "mg/L") gives "peak (mg/L)"; an empty unit leaves the name alone.
std::string withUnit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

// The last time above, or that the curve is still above when the times end.
std::string lastAboveText(const metrics::WellMetrics& m, std::span<const double> times, std::span<const double> c,
                          double standard, const ReadingClock& clock) {
  // A NaN lastAbove means the curve never exceeded the standard. If the last sample is still
  // above, the text names the last time rather than lastAbove; c has one value per time, so
  // checking times for emptiness also guards c.back().
  if (std::isnan(m.lastAbove)) return "-";
  if (!times.empty() && c.back() > standard) return "still above at " + clock.text(times.back());
  return clock.text(m.lastAbove);
}

// One row of a receptor's curve against one standard.
std::vector<std::string> curveRow(const std::string& receptor, const std::string& species, double standard,
                                  std::span<const double> times, std::span<const double> c, const ReadingClock& clock) {
  // The seven cells follow the column order of the wells table: receptor, species, standard, first
  // above, last above, peak and peak time.
  const metrics::WellMetrics m = metrics::wellMetrics(times, c, standard);
  return {receptor,
          species,
          readable(standard),
          std::isnan(m.firstAbove) ? "never above" : clock.text(m.firstAbove),
          lastAboveText(m, times, c, standard, clock),
          readable(m.peak),
          clock.text(m.peakTime)};
}

std::string wellsTable(const Results& r, const FindingsInput& in, const ReadingClock& clock) {
  if (r.wellTimes.empty() || r.wells.empty()) return "";
  const std::vector<std::string> screens = post::screenNotes(r);
  Rows rows;
  for (std::size_t w = 0; w < r.wells.size(); ++w) {
    // Wells beyond the given names are numbered from 1, so an unnamed third well is "3".
    std::string name = w < in.labels.wellNames.size() ? in.labels.wellNames[w] : std::to_string(w + 1);
    if (!screens[w].empty()) name += " (" + screens[w] + ")";
    for (std::size_t q = 0; q < r.quantities.size(); ++q) {
      // wellTimes.size() values of quantity q, starting at wellIndex(w, 0): well w's whole curve.
      const std::span<const double> c(r.quantities[q].wells.data() + r.wellIndex(w, 0), r.wellTimes.size());
      // One row per standard; a quantity with no standards adds no row for this well.
      for (double s : in.standards[q]) rows.push_back(curveRow(name, r.quantities[q].name, s, r.wellTimes, c, clock));
    }
  }
  // With no standard for any quantity there are no rows, and the heading is left out too.
  if (rows.empty()) return "";
  const std::string& unit = in.labels.concentrationUnit;
  return "<h3>Wells</h3>\n" + findingsTable(r,
                                            {"well", "species", withUnit("standard", unit), "first above", "last above",
                                             withUnit("peak", unit), "peak " + clock.heading()},
                                            rows);
}

// A control plane's flow-weighted mean concentration against the standard,
// and its peak discharge (a window of infinite width has no mean).
std::string planesTable(const Results& r, const FindingsInput& in, const ReadingClock& clock) {
  if (r.planes.empty() || r.planeTimes.empty()) return "";
  Rows rows;
  for (std::size_t k = 0; k < r.planes.size(); ++k) {
    for (std::size_t q = 0; q < r.quantities.size(); ++q) {
      const Quantity& quantity = r.quantities[q];
      const std::size_t n = r.planeTimes.size();
      const std::span<const double> mean(quantity.planeMean.data() + r.planeIndex(k, 0), n);
      const std::span<const double> discharge(quantity.discharge.data() + r.planeIndex(k, 0), n);
      // A standard of 0 is passed only to get the discharge's peak and its time; the other metrics
      // are not used.
      const metrics::WellMetrics flux = metrics::wellMetrics(r.planeTimes, discharge, 0);
      // A quantity without a standard loops once over a NaN, so each plane still gets a row
      // carrying its discharge.
      const std::vector<double> none{NAN};
      for (double s : in.standards[q].empty() ? none : in.standards[q]) {
        // A NaN standard, or a NaN first mean (a plane of infinite width), fills the four curve
        // columns with "-". The two discharge cells are appended afterwards, so every row has the
        // nine cells of the header.
        std::vector<std::string> row =
            std::isnan(s) || std::isnan(mean.front())
                ? std::vector<std::string>{r.planeNames[k], quantity.name, readable(s), "-", "-", "-", "-"}
                : curveRow(r.planeNames[k], quantity.name, s, r.planeTimes, mean, clock);
        row.push_back(readable(flux.peak));
        row.push_back(clock.text(flux.peakTime));
        rows.push_back(std::move(row));
      }
    }
  }
  const std::string& unit = in.labels.concentrationUnit;
  return "<h3>Control planes</h3>\n<p>The flow-weighted mean concentration across each plane against the standard "
         "(none for a plane of infinite width), and the peak mass discharge.</p>\n" +
         findingsTable(r,
                       {"plane", "species", withUnit("standard", unit), "first above", "last above",
                        withUnit("peak mean", unit), "peak " + clock.heading(),
                        withUnit("peak discharge", in.dischargeUnit), "discharge peak " + clock.heading()},
                       rows);
}

std::string plumeTable(const Results& r, const FindingsInput& in, const ReadingClock& clock) {
  if (r.gridTimes.empty()) return "";
  const GridAxes& g = r.grid;
  const ProblemData& p = r.job.values;
  Rows rows;
  for (std::size_t q = 0; q < r.quantities.size(); ++q) {
    for (std::size_t n = 0; n < r.gridTimes.size(); ++n) {
      // All r.nodes() values of quantity q at grid time n, starting at gridIndex(n, 0, 0, 0).
      const std::span<const double> values(r.quantities[q].grid.data() + r.gridIndex(n, 0, 0, 0), r.nodes());
      const metrics::GridValues grid{g.x, g.y, g.z, p.DX, p.DY, values};
      for (double s : in.standards[q]) {
        const metrics::PlumeMetrics m = metrics::plumeMetrics(grid, s);
        // Zero nodes above the standard shows "no plume" for the length and "-" for the width,
        // while the area is still printed.
        const bool none = m.nodes == 0;
        rows.push_back({r.quantities[q].name, clock.text(r.gridTimes[n]), readable(s),
                        none ? "no plume" : readable(m.length), none ? "-" : readable(m.width), readable(m.area),
                        metrics::edgeNames(m.edges)});
      }
    }
  }
  if (rows.empty()) return "";
  const std::string& length = in.labels.lengthUnit;
  return "<h3>Plume above the standard</h3>\n<p>Length from the source plane x = 0, width and area of the vertical "
         "maxima; an extent that reaches the grid's edge is cut by it.</p>\n" +
         findingsTable(
             r,
             {"species", clock.heading(), withUnit("standard", in.labels.concentrationUnit), withUnit("length", length),
              withUnit("width", length), withUnit("area", length.empty() ? "" : length + "2"), "reaches grid edge"},
             rows);
}

}  // namespace

std::string findingsSection(const Results& r, const FindingsInput& in) {
  const ReadingClock clock(in.labels);
  std::string out = "<section id=\"findings\">\n<h2>Findings</h2>\n";
  std::vector<std::string> without;
  for (std::size_t q = 0; q < r.quantities.size(); ++q) {
    if (in.standards[q].empty()) without.push_back(r.quantities[q].name);
  }
  // The single note is used when every quantity lacks a standard, including the case of no
  // quantities (0 == 0). The tables are appended either way: the planes table still has rows for
  // quantities without a standard.
  if (without.size() == r.quantities.size()) {
    out +=
        "<p class=\"missing\">No plume metrics: no standard to measure against (give one with "
        "<code>--standard C</code>).</p>\n";
  } else if (!without.empty()) {
    std::string names;
    // Joins the names with ", ", for example "a, b".
    for (const std::string& n : without) names += (names.empty() ? "" : ", ") + n;
    out += "<p class=\"missing\">Without a standard, so not in the tables: " + escapeHtml(names) + ".</p>\n";
  }
  out += wellsTable(r, in, clock) + planesTable(r, in, clock) + plumeTable(r, in, clock);
  return out + "</section>\n";
}

}  // namespace plumex::report
