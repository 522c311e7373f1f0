#include "report/site_sections.hpp"

#include <cmath>

#include "info/plume_report.hpp"
#include "info/site_info.hpp"
#include "report/html.hpp"
#include "tooling/text.hpp"

namespace plumex::report {
namespace {

std::string headed(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

// A CSV text of info's as a table.
std::string csvHtml(const std::string& heading, const std::string& csv) {
  auto rows = readCsv(csv);
  if (rows.empty()) return "";
  const std::vector<std::string> header = rows.front();
  rows.erase(rows.begin());
  return "<h4>" + escapeHtml(heading) + "</h4>\n" + htmlTable(header, rows);
}

// One species' curves: a row per output time, a column per well.
std::string curvesTable(const Results& r, const Quantity& q) {
  if (r.wellTimes.empty() || r.wells.empty()) return "";
  std::vector<std::string> header{headed("time", r.labels.timeUnit)};
  for (const std::string& name : r.labels.wellNames) header.push_back(headed(name, q.unit));
  std::vector<std::vector<std::string>> rows;
  for (std::size_t t = 0; t < r.wellTimes.size(); ++t) {
    std::vector<std::string> row{tooling::shortestText(r.wellTimes[t])};
    for (std::size_t w = 0; w < r.wells.size(); ++w) row.push_back(tooling::shortestText(q.wells[r.wellIndex(w, t)]));
    rows.push_back(std::move(row));
  }
  return "<h4>Breakthrough curves</h4>\n" + htmlTable(header, rows);
}

std::string rangeText(double from, double to) {
  if (std::isinf(from) && std::isinf(to)) return "the whole width";
  return tooling::shortestText(from) + " to " + tooling::shortestText(to);
}

}  // namespace

std::string speciesSection(const Results& r, const SiteDetails& d) {
  post::SiteInfoOptions o;
  o.standards = d.standards;
  o.speciesStandards = d.speciesStandards;
  std::string out = "<section id=\"species\">\n<h2>Species</h2>\n";
  for (std::size_t n = 0; n < r.quantities.size(); ++n) {
    const Quantity& q = r.quantities[n];
    const std::vector<double> standards = post::standardsOf(o, n);
    std::string heading = q.name;
    if (d.standards.empty() && !standards.empty()) {
      heading += " (standard " + tooling::shortestText(standards.front()) +
                 (r.labels.concentrationUnit.empty() ? "" : " " + r.labels.concentrationUnit) + ")";
    }
    out += "<h3 id=\"species-" + escapeHtml(tooling::fileNamePart(q.name)) + "\">" + escapeHtml(heading) + "</h3>\n";
    if (standards.empty()) {
      out += "<p class=\"missing\">No standard: no plume metrics (<code>--standard</code> sets one).</p>\n";
    } else {
      post::MetricsOptions metrics;
      metrics.standards = standards;
      metrics.wellNames = r.labels.wellNames;
      const post::MetricsTables tables = post::metricsTables(post::speciesResults(r, n), metrics);
      if (!r.gridTimes.empty()) out += csvHtml("Plume metrics", tables.plumeCsv);
      if (!r.wellTimes.empty()) out += csvHtml("Well metrics", tables.wellsCsv);
    }
    out += curvesTable(r, q);
  }
  return out + "</section>\n";
}

std::string siteSection(const Results& r, const SiteDetails& d) {
  const std::string& length = r.labels.lengthUnit;
  std::string out = "<section id=\"site\">\n<h2>Wells and control planes</h2>\n";
  const std::vector<std::string> screens = post::screenNotes(r);
  std::vector<std::vector<std::string>> wells;
  for (std::size_t w = 0; w < r.wells.size(); ++w) {
    const std::string name = w < r.labels.wellNames.size() ? r.labels.wellNames[w] : std::to_string(w + 1);
    wells.push_back({name, tooling::shortestText(r.wells[w].x), tooling::shortestText(r.wells[w].y),
                     screens[w].empty() ? "z " + tooling::shortestText(r.wells[w].z) : screens[w]});
  }
  out += "<h3>Wells</h3>\n" +
         htmlTable({"well", headed("x", length), headed("y", length), headed("height or screen", length)}, wells);
  if (r.planes.empty()) return out + "<p>No control planes.</p>\n</section>\n";
  std::vector<std::vector<std::string>> planes;
  for (std::size_t k = 0; k < r.planes.size(); ++k) {
    const PlaneWindow& p = r.planes[k];
    planes.push_back(
        {r.planeNames[k], tooling::shortestText(p.x), rangeText(p.yFrom, p.yTo), rangeText(p.zFrom, p.zTo)});
  }
  out += "<h3>Control planes</h3>\n" +
         htmlTable({"plane", headed("x", length), headed("y", length), headed("z", length)}, planes);
  std::vector<std::vector<std::string>> peaks;
  for (const post::PlanePeak& p : post::planePeaks(r)) {
    peaks.push_back({p.plane, p.species, tooling::shortestText(p.discharge), tooling::shortestText(p.time)});
  }
  out += "<h4>Peak discharge across each plane</h4>\n" +
         htmlTable({"plane", "species", headed("peak discharge", d.dischargeUnit), headed("time", r.labels.timeUnit)},
                   peaks);
  return out + "</section>\n";
}

}  // namespace plumex::report
