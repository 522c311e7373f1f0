/*
 * Reports a site job species by species. writeSiteInfo checks every metrics file it may write,
 * prints the shared job summary with species, wells and control planes, and then, for each
 * quantity, builds a one-species Results through speciesResults and prints its plume extents. A
 * quantity with standards goes through writePlumeReport under its own stem; one without standards
 * gets only its wells' peaks. Control-plane peak discharges come last, once for all species. The
 * helpers here derive screen notes, well names and dates from the same Results and options.
 */
#include "info/site_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "info/plume_report.hpp"
#include "info/summary.hpp"
#include "jobs/dates.hpp"
#include "metrics/plume_metrics.hpp"
#include "tooling/text.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::post {
namespace {

std::string withUnit(const std::string& value, const std::string& unit) {
  return unit.empty() ? value : value + " " + unit;
}

std::string wellName(const SiteInfoOptions& o, std::size_t w) {
  // Falls back to the 1-based index when fewer names than wells are given.
  return w < o.wellNames.size() ? o.wellNames[w] : std::to_string(w + 1);
}

std::string rangeText(double from, double to, const std::string& unit) {
  // Both bounds infinite means an unbounded window, printed as a phrase. A single infinite bound
  // still goes through shortestText.
  if (std::isinf(from) && std::isinf(to)) return "the whole width";
  return withUnit(tooling::shortestText(from) + " to " + tooling::shortestText(to), unit);
}

// The job's lines, then its species, wells and control planes.
void writeSiteSummary(const Results& r, const std::string& stem, const SiteInfoOptions& o, std::ostream& out) {
  writeJobSummary(r, stem, out);
  const std::string& length = r.labels.lengthUnit;
  out << "Species:";
  for (std::size_t n = 0; n < r.quantities.size(); ++n) out << (n == 0 ? " " : ", ") << r.quantities[n].name;
  out << (r.labels.concentrationUnit.empty() ? "" : " (" + r.labels.concentrationUnit + ")") << '\n';
  const std::vector<std::string> screens = screenNotes(r);
  for (std::size_t w = 0; w < r.wells.size(); ++w) {
    const std::string name = wellName(o, w);
    out << "Well " << tooling::printable(name, name.size()) << ": x "
        << withUnit(tooling::shortestText(r.wells[w].x), length) << ", y "
        << withUnit(tooling::shortestText(r.wells[w].y), length) << ", "
        << (screens[w].empty() ? "z " + withUnit(tooling::shortestText(r.wells[w].z), length) : screens[w]) << '\n';
  }
  for (std::size_t k = 0; k < r.planes.size(); ++k) {
    const PlaneWindow& p = r.planes[k];
    out << "Control plane " << tooling::printable(r.planeNames[k], r.planeNames[k].size()) << ": x "
        << withUnit(tooling::shortestText(p.x), length) << ", y " << rangeText(p.yFrom, p.yTo, length) << ", z "
        << rangeText(p.zFrom, p.zTo, length) << '\n';
  }
}

// A time for the console, with its date when the job has a [time] origin: "7300 (2039-12-27)".
std::string timeText(const Results& r, double t) {
  // The clock is rebuilt from the labels on each call; a non-finite time gets no date.
  const std::optional<jobs::JobClock> clock = jobs::JobClock::of(r.labels);
  const std::string text = tooling::messageNumber(t);
  return clock && std::isfinite(t) ? text + " (" + clock->date(t) + ")" : text;
}

// A species without a standard: its wells' peaks only.
void writeWellPeaks(const Results& r, const SiteInfoOptions& o, std::ostream& out) {
  const std::vector<std::string> screens = screenNotes(r);
  // Reads only the first quantity; the caller passes a one-species Results.
  const std::vector<double>& values = r.quantities.front().wells;
  // The wellTimes check skips every well when there are no curves, so no span is taken into empty
  // data.
  for (std::size_t w = 0; w < r.wells.size() && !r.wellTimes.empty(); ++w) {
    const std::span<const double> c(values.data() + r.wellIndex(w, 0), r.wellTimes.size());
    // With an infinite standard, only the peak and its time from wellMetrics are used here.
    const metrics::WellMetrics m = metrics::wellMetrics(r.wellTimes, c, std::numeric_limits<double>::infinity());
    const std::string name = wellName(o, w);
    out << "  well " << tooling::printable(name, name.size()) << (screens[w].empty() ? "" : " (" + screens[w] + ")")
        << ": peak " << tooling::messageNumber(m.peak) << " at time " << timeText(r, m.peakTime) << '\n';
  }
}

void writePlanePeaks(const Results& r, const SiteInfoOptions& o, std::ostream& out) {
  if (r.planes.empty()) return;
  out << "\nControl planes (peak discharge" << (o.dischargeUnit.empty() ? "" : " in " + o.dischargeUnit)
      << " and its time):\n";
  for (const PlanePeak& p : planePeaks(r)) {
    out << "  " << tooling::printable(p.plane, p.plane.size()) << ", " << tooling::printable(p.species, 80) << ": peak "
        << tooling::messageNumber(p.discharge) << " at time " << timeText(r, p.time) << '\n';
  }
}

}  // namespace

bool isSiteResults(const Results& r) {
  const bool concentration = std::any_of(r.quantities.begin(), r.quantities.end(),
                                         [](const Quantity& q) { return q.name == "concentration"; });
  // Results that hold a quantity named concentration count as a site job only when they also have
  // screens or planes.
  return !concentration || !r.screens.empty() || !r.planes.empty();
}

std::string speciesStem(const Results& r, const std::string& stem, std::size_t quantity) {
  const std::string& name = r.quantities.at(quantity).name;
  // A lone concentration quantity keeps the plain stem, so its files are named like those of a
  // non-site job; otherwise the species name, passed through fileNamePart, is appended after an
  // underscore.
  if (r.quantities.size() == 1 && name == "concentration") return stem;
  return stem + "_" + tooling::fileNamePart(name);
}

Results speciesResults(const Results& r, std::size_t quantity) {
  Results one;
  one.job = r.job;
  one.labels = r.labels;
  one.wells = r.wells;
  one.wellTimes = r.wellTimes;
  one.grid = r.grid;
  one.gridTimes = r.gridTimes;
  one.quantities = {r.quantities.at(quantity)};
  // Renaming the quantity to concentration lets writePlumeReport and writePlumeExtents, which look
  // that name up, work on any species.
  one.quantities.front().name = "concentration";
  one.precision = r.precision;
  one.screens = r.screens;
  one.planeNames = r.planeNames;
  one.planes = r.planes;
  one.planeTimes = r.planeTimes;
  return one;
}

std::vector<std::string> screenNotes(const Results& r) {
  std::vector<std::string> notes(r.wells.size());
  // Screens beyond the number of wells are ignored, and wells beyond the number of screens keep an
  // empty note.
  for (std::size_t w = 0; w < r.screens.size() && w < notes.size(); ++w) {
    const Screen& s = r.screens[w];
    // A NaN bound leaves the well's note empty.
    if (std::isnan(s.bottom) || std::isnan(s.top)) continue;
    notes[w] =
        withUnit("screen " + tooling::shortestText(s.bottom) + "-" + tooling::shortestText(s.top), r.labels.lengthUnit);
  }
  return notes;
}

std::vector<PlanePeak> planePeaks(const Results& r) {
  std::vector<PlanePeak> peaks;
  for (std::size_t k = 0; k < r.planes.size(); ++k) {
    for (const Quantity& q : r.quantities) {
      // Peak and time start as NaN and stay NaN when there are no plane times or this quantity has
      // no discharge.
      PlanePeak p{r.planeNames[k], q.name, NAN, NAN};
      if (!r.planeTimes.empty() && !q.discharge.empty()) {
        const std::span<const double> d(q.discharge.data() + r.planeIndex(k, 0), r.planeTimes.size());
        const metrics::WellMetrics m = metrics::wellMetrics(r.planeTimes, d, std::numeric_limits<double>::infinity());
        p.discharge = m.peak, p.time = m.peakTime;
      }
      peaks.push_back(p);
    }
  }
  return peaks;
}

std::vector<double> standardsOf(const SiteInfoOptions& o, std::size_t quantity) {
  // Global standards override each species' own. A NaN own standard, or a quantity beyond the
  // list, means none.
  if (!o.standards.empty()) return o.standards;
  if (quantity < o.speciesStandards.size() && !std::isnan(o.speciesStandards[quantity])) {
    return {o.speciesStandards[quantity]};
  }
  return {};
}

std::vector<std::string> writeSiteInfo(const Results& r, const std::string& stem, const SiteInfoOptions& o,
                                       std::ostream& out, std::ostream& warnings) {
  // All target files are checked before any output, so a bad place stops the report before
  // anything is printed or written.
  for (std::size_t n = 0; n < r.quantities.size(); ++n) {
    if (standardsOf(o, n).empty()) continue;
    for (const char* end : {"_metrics.csv", "_wells.csv"}) tooling::checkReplaceableFile(speciesStem(r, stem, n) + end);
  }
  writeSiteSummary(r, stem, o, out);
  std::vector<std::string> written;
  for (std::size_t n = 0; n < r.quantities.size(); ++n) {
    const Results one = speciesResults(r, n);
    const std::vector<double> standards = standardsOf(o, n);
    out << "\nSpecies " << tooling::printable(r.quantities[n].name, 80);
    // The heading shows the standard only when it is the species' own; global --standard values
    // are not repeated here.
    if (o.standards.empty() && !standards.empty()) {
      out << " (standard " << withUnit(tooling::shortestText(standards.front()), r.labels.concentrationUnit) << ")";
    } else if (standards.empty()) {
      out << " (no standard: no plume metrics; --standard sets one)";
    }
    out << ":\n";
    writePlumeExtents(one, o.above, out);
    if (standards.empty()) {
      writeWellPeaks(one, o, out);
      continue;
    }
    MetricsOptions metrics;
    metrics.standards = standards;
    metrics.wellNames = o.wellNames;
    // The notes come from the full results' screens, which speciesResults copies unchanged.
    metrics.wellNotes = screenNotes(r);
    for (std::string& name : writePlumeReport(one, speciesStem(r, stem, n), metrics, out, warnings)) {
      written.push_back(std::move(name));
    }
  }
  // Planes use the full results, so every species' discharge is listed.
  writePlanePeaks(r, o, out);
  return written;
}

}  // namespace plumex::post
