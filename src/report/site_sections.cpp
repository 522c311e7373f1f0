/*
 * Builds the two site-job sections of the report: a table of the wells and control planes, and the
 * breakthrough curves folded in a details block. Both read only the Results. Lengths and times are
 * headed with their units, numbers are rounded by readable() or written by shortestText(), and
 * times are shown through ReadingClock.
 */
#include "report/site_sections.hpp"

#include <cmath>

#include "info/site_info.hpp"
#include "report/html.hpp"
#include "report/reading.hpp"
#include "tooling/text.hpp"

namespace plumex::report {
namespace {

// "x" with unit "m" gives "x (m)"; an empty unit leaves the name bare.
std::string headed(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

// One species' curves: a row per output time, a column per well.
std::string curvesTable(const Results& r, const Quantity& q) {
  // Without output times or wells there is no table, only the species heading.
  if (r.wellTimes.empty() || r.wells.empty()) return "";
  const ReadingClock clock(r.labels);
  std::vector<std::string> header{clock.heading()};
  for (const std::string& name : r.labels.wellNames) header.push_back(headed(name, q.unit));
  std::vector<std::vector<std::string>> rows;
  for (std::size_t t = 0; t < r.wellTimes.size(); ++t) {
    std::vector<std::string> row{clock.text(r.wellTimes[t])};
    // A cell is the species' value for well w at time t, found through r.wellIndex().
    for (std::size_t w = 0; w < r.wells.size(); ++w) row.push_back(readable(q.wells[r.wellIndex(w, t)]));
    rows.push_back(std::move(row));
  }
  return htmlTable(header, rows);
}

std::string rangeText(double from, double to) {
  // Only when both ends are infinite; a range with one infinite end is written through
  // shortestText().
  if (std::isinf(from) && std::isinf(to)) return "the whole width";
  return tooling::shortestText(from) + " to " + tooling::shortestText(to);
}

}  // namespace

std::string speciesSection(const Results& r, const SiteDetails&) {
  std::string out =
      "<section id=\"species\">\n<h2>Breakthrough curves</h2>\n<details>\n<summary>The values at the wells, per "
      "species and output time</summary>\n";
  for (const Quantity& q : r.quantities) {
    // The anchor uses the file-name form of the species' name, so a figure or link can point at
    // it.
    out += "<h3 id=\"species-" + escapeHtml(tooling::fileNamePart(q.name)) + "\">" + escapeHtml(q.name) + "</h3>\n";
    out += curvesTable(r, q);
  }
  return out + "</details>\n</section>\n";
}

std::string siteSection(const Results& r, const SiteDetails&) {
  const std::string& length = r.labels.lengthUnit;
  std::string out = "<section id=\"site\">\n<h2>Wells and control planes</h2>\n";
  const std::vector<std::string> screens = post::screenNotes(r);
  std::vector<std::vector<std::string>> wells;
  for (std::size_t w = 0; w < r.wells.size(); ++w) {
    // A well without a name is numbered from 1.
    const std::string name = w < r.labels.wellNames.size() ? r.labels.wellNames[w] : std::to_string(w + 1);
    wells.push_back({name, tooling::shortestText(r.wells[w].x), tooling::shortestText(r.wells[w].y),
                     screens[w].empty() ? "z " + tooling::shortestText(r.wells[w].z) : screens[w]});
  }
  out += "<h3>Wells</h3>\n" +
         htmlTable({"well", headed("x", length), headed("y", length), headed("height or screen", length)}, wells);
  // The early return still closes the section, so the page stays well formed.
  if (r.planes.empty()) return out + "<p>No control planes.</p>\n</section>\n";
  std::vector<std::vector<std::string>> planes;
  for (std::size_t k = 0; k < r.planes.size(); ++k) {
    const PlaneWindow& p = r.planes[k];
    // Each plane is named by planeNames at the same index.
    planes.push_back(
        {r.planeNames[k], tooling::shortestText(p.x), rangeText(p.yFrom, p.yTo), rangeText(p.zFrom, p.zTo)});
  }
  out += "<h3>Control planes</h3>\n" +
         htmlTable({"plane", headed("x", length), headed("y", length), headed("z", length)}, planes);
  return out + "</section>\n";
}

}  // namespace plumex::report
