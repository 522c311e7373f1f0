/*
 * Turns a job's Results into a MapExport and writes it. mapExportOf copies the grid geometry, the
 * site sources and the control planes. It then looks for the quantity "concentration": if there is
 * one, its grids, wells and standards fill the top-level fields; if not, every quantity becomes a
 * SpeciesMaps. exportJobMaps passes the export to exportMaps, shows progress while the files are
 * written, and then prints the file names, the outline levels and the placement.
 */
#include "gis/job_maps.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "metrics/plume_metrics.hpp"
#include "tooling/failure.hpp"
#include "tooling/progress_line.hpp"
#include "tooling/text.hpp"

namespace plumex::gis {
namespace {

// 1% of the largest concentration of the run, to two significant digits.
double defaultStandard(const std::vector<double>& grid) {
  // Starting at 0 means an empty or all-negative grid gives a standard of 0.
  double largest = 0;
  for (double c : grid) largest = std::max(largest, c);
  std::array<char, 32> text;
  // Rounds to two significant digits through text: a largest value of 3.456 gives 0.03456, written
  // as "0.035" and read back as 0.035.
  const auto end =
      std::to_chars(text.data(), text.data() + text.size(), 0.01 * largest, std::chars_format::general, 2).ptr;
  double rounded = 0;
  std::from_chars(text.data(), end, rounded);
  return rounded;
}

// The wells with the peaks of quantity `c`, a screened one with its screen.
std::vector<WellPoint> wellPoints(const Results& r, const Quantity& c, const MapOptions& options) {
  std::vector<WellPoint> wells;
  // Without well times there are no curves, so no wells are listed even when r.wells is not empty.
  const std::size_t count = r.wellTimes.empty() ? 0 : r.wells.size();
  for (std::size_t w = 0; w < count; ++w) {
    // Well w's curve is wellTimes.size() consecutive values starting at wellIndex(w, 0).
    const std::span<const double> curve(c.wells.data() + r.wellIndex(w, 0), r.wellTimes.size());
    const metrics::WellMetrics peak = metrics::wellMetrics(r.wellTimes, curve, INFINITY);
    const Point& at = r.wells[w];
    WellPoint& well =
        wells.emplace_back(WellPoint{w < options.wellNames.size() ? options.wellNames[w] : std::to_string(w + 1), at.x,
                                     at.y, at.z, peak.peak, peak.peakTime});
    // Only wells whose index is below screens.size() get a screen.
    if (w < r.screens.size()) well.screenBottom = r.screens[w].bottom, well.screenTop = r.screens[w].top;
  }
  return wells;
}

// Each species of a site job with its values per time, wells and standards.
std::vector<SpeciesMaps> speciesMaps(const Results& r, const MapOptions& options) {
  std::vector<SpeciesMaps> species;
  for (std::size_t s = 0; s < r.quantities.size(); ++s) {
    const Quantity& q = r.quantities[s];
    SpeciesMaps& one =
        species.emplace_back(SpeciesMaps{tooling::fileNamePart(q.name), {}, wellPoints(r, q, options), {}});
    // Each new name is checked against every earlier one, so two quantities whose fileNamePart
    // results match are refused before any file is written.
    for (const SpeciesMaps& other : species) {
      if (&other != &one && other.name == one.name) {
        tooling::refuse("two species would share the maps " + one.name + "_...: rename one of them");
      }
    }
    for (std::size_t n = 0; n < r.gridTimes.size(); ++n) {
      // Each time's block holds nodes() values starting at gridIndex(n, 0, 0, 0).
      const auto first = q.grid.begin() + static_cast<std::ptrdiff_t>(r.gridIndex(n, 0, 0, 0));
      one.values.emplace_back(first, first + static_cast<std::ptrdiff_t>(r.nodes()));
    }
    // For a job that is not a site job, `none` leaves no per-species standards to look up.
    const std::vector<double> none;
    const std::vector<double>& standards = options.siteJob ? options.siteJob->standards : none;
    one.standards = options.standards;
    // Explicit options.standards win. Otherwise the species' own standard is used if it is finite,
    // since NaN marks none; otherwise the list stays empty.
    if (one.standards.empty() && s < standards.size() && std::isfinite(standards[s])) one.standards = {standards[s]};
  }
  return species;
}

std::string baseName(const std::string& stem) {
  // Only '/' is searched: "runs/a" gives "a", and a stem without a slash is returned whole.
  const std::size_t slash = stem.find_last_of('/');
  return slash == std::string::npos ? stem : stem.substr(slash + 1);
}

}  // namespace

MapExport mapExportOf(const Results& r, const std::string& stem, const MapOptions& options) {
  const ProblemData& p = r.job.values;
  const GridAxes& g = r.grid;
  MapExport m;
  m.name = baseName(stem);
  // The origin is the first axis value, or XMIN/YMIN when the axis is empty; the spacing is DX/DY
  // and the node counts are the axis sizes.
  m.distributions.plan = {g.x.empty() ? p.XMIN : g.x.front(), p.DX,
                          g.y.empty() ? p.YMIN : g.y.front(), p.DY,
                          static_cast<int>(g.x.size()),       static_cast<int>(g.y.size())};
  m.distributions.z = g.z;
  m.distributions.times = r.gridTimes;
  m.WIDTH = p.WIDTH;
  m.Z1 = p.Z1;
  m.Z2 = p.Z2;
  m.northUp = options.northUp;
  if (options.siteJob) {
    for (const SiteSource& s : options.siteJob->sources)
      m.sources.push_back({s.name, s.x, s.y, s.width, s.bottom, s.top});
  }
  for (std::size_t k = 0; k < r.planes.size(); ++k) {
    const PlaneWindow& w = r.planes[k];
    m.planes.push_back(
        {k < r.planeNames.size() ? r.planeNames[k] : std::to_string(k + 1), w.x, w.yFrom, w.yTo, w.zFrom, w.zTo});
  }
  const auto& q = r.quantities;
  const auto one = std::find_if(q.begin(), q.end(), [](const Quantity& c) { return c.name == "concentration"; });
  // With no "concentration" quantity, the top-level values, wells and standards stay empty and
  // only the species carry data.
  if (one == q.end()) {
    m.species = speciesMaps(r, options);
    return m;
  }
  const Quantity& c = *one;
  for (std::size_t n = 0; n < r.gridTimes.size(); ++n) {
    const auto first = c.grid.begin() + static_cast<std::ptrdiff_t>(r.gridIndex(n, 0, 0, 0));
    m.distributions.values.emplace_back(first, first + static_cast<std::ptrdiff_t>(r.nodes()));
  }
  m.wells = wellPoints(r, c, options);
  m.standards = options.standards;
  // The default is taken over c.grid at every time, and only when there is at least one
  // distribution time.
  if (m.standards.empty() && !r.gridTimes.empty()) m.standards.push_back(defaultStandard(c.grid));
  return m;
}

void exportJobMaps(const Results& results, const std::string& stem, const SitePlacement& site,
                   const MapOptions& options, std::ostream& out, std::ostream& progress) {
  const MapExport m = mapExportOf(results, stem, options);
  const std::string folder = stem + "_gis";
  tooling::ProgressLine line(progress, tooling::progressShown(false));
  // The callback rewrites the single progress line after each file.
  const std::vector<std::string> names = exportMaps(folder, site, m, [&line](std::size_t written, std::size_t files) {
    line.update([&] { return "maps: " + std::to_string(written) + " of " + std::to_string(files) + " files"; });
  });
  // Cleared before the summary so that the two outputs do not mix.
  line.clear();
  out << "Wrote " << folder << "/ with " << names.size() << " files:";
  for (const std::string& n : names) out << ' ' << n;
  out << "\nPlume outlines at";
  // Only one of the two standard lists can be filled, since mapExportOf fills either m.standards
  // or m.species.
  for (double s : m.standards) out << ' ' << tooling::shortestText(s);
  for (std::size_t s = 0; s < m.species.size(); ++s) {
    // Species s comes from quantity s, so the quantity's own name is printed rather than its
    // file-name form.
    out << (s ? ", " : " ") << results.quantities[s].name;
    for (double c : m.species[s].standards) out << ' ' << tooling::shortestText(c);
    if (m.species[s].standards.empty()) out << " (no standard)";
  }
  // An epsg of 0 is reported as no coordinate system.
  out << "; " << (site.epsg ? "EPSG:" + std::to_string(site.epsg) : std::string("no coordinate system given"))
      << ", source centre at " << tooling::shortestText(site.easting) << ", " << tooling::shortestText(site.northing)
      << ", flow azimuth " << tooling::shortestText(site.azimuth) << " degrees\n";
}

}  // namespace plumex::gis
