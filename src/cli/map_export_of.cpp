/*
 * Turns a finished job into a map export and writes it out. mapExportOf gathers the plan grid, the
 * concentration field at each distribution time, the patch size, the wells with their curve peaks,
 * and the outline standards. exportJobMaps builds that export first. It then hands it to
 * gis::exportMaps, whose per-file callback updates a progress line. The line is cleared before the
 * list of written files and the site placement go to `out`.
 */
#include "cli/map_export_of.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "export/export_files.hpp"
#include "metrics/plume_metrics.hpp"
#include "tooling/progress_line.hpp"
#include "tooling/text.hpp"

namespace plumex::cli {
namespace {

// 1% of the largest concentration of the run, to two significant digits.
double defaultStandard(const post::FinishedJob& job) {
  // Starting from 0 means a run whose concentrations are all negative, or that has no values,
  // gives a standard of 0.
  double largest = 0;
  for (const post::Distribution& d : job.distributions) {
    for (float c : d.concentration) largest = std::max(largest, static_cast<double>(c));
  }
  // Rounds through text: to_chars in general format with precision 2 keeps two significant digits,
  // and from_chars reads them back. For example, a largest value of 123.4 gives 1.234, written as
  // "1.2", so the standard is 1.2.
  std::array<char, 32> text;
  const auto end = std::to_chars(text.data(), text.data() + text.size(), 0.01 * largest,
                                 std::chars_format::general, 2).ptr;
  double rounded = 0;
  std::from_chars(text.data(), end, rounded);
  return rounded;
}

// "runs/a/job" gives "job"; a stem with no slash is returned as it is.
std::string baseName(const std::string& stem) {
  const std::size_t slash = stem.find_last_of('/');
  return slash == std::string::npos ? stem : stem.substr(slash + 1);
}

}  // namespace

gis::MapExport mapExportOf(const post::FinishedJob& job, const MapOptions& options) {
  const ProblemData& p = job.problem;
  const DistributionGrid& g = job.grid;
  gis::MapExport m;
  m.name = baseName(job.stem);
  // The origin is the first grid coordinate, or XMIN/YMIN when the grid has no coordinates on that
  // axis; the spacing always comes from the problem's DX and DY.
  m.distributions.plan = {g.X.empty() ? p.XMIN : g.X.front(), p.DX, g.Y.empty() ? p.YMIN : g.Y.front(), p.DY,
                          g.NX, g.NY};
  m.distributions.z = g.Z;
  for (const post::Distribution& d : job.distributions) {
    m.distributions.times.push_back(d.time);
    m.distributions.values.emplace_back(d.concentration.begin(), d.concentration.end());
  }
  m.WIDTH = p.WIDTH;
  m.Z1 = p.Z1;
  m.Z2 = p.Z2;
  // Only as many wells as both XOBS and NOBS allow; any extra entries on either side are ignored.
  for (std::size_t w = 0; w < p.XOBS.size() && static_cast<std::int32_t>(w) < p.NOBS; ++w) {
    std::vector<double> c;
    // Gathers well w's column from every time row of the curves, so each row must hold at least w
    // + 1 values.
    for (const auto& atTime : job.curves.concentration) c.push_back(atTime[w]);
    // Against an infinite standard no time counts as above it, so only the peak and its time are
    // used.
    const metrics::WellMetrics peak = metrics::wellMetrics(job.curves.times, c, INFINITY);
    // Without a name the well gets its 1-based position: w = 0 becomes "1".
    m.wells.push_back({w < options.wellNames.size() ? options.wellNames[w] : std::to_string(w + 1), p.XOBS[w],
                       p.YOBS[w], p.ZOBS[w], peak.peak, peak.peakTime});
  }
  m.standards = options.standards;
  // A default outline is added only when no standard was given and the job has distributions;
  // otherwise the list stays as given, possibly empty.
  if (m.standards.empty() && !job.distributions.empty()) m.standards.push_back(defaultStandard(job));
  m.northUp = options.northUp;
  return m;
}

void exportJobMaps(const post::FinishedJob& job, const gis::SitePlacement& site, const MapOptions& options,
                   std::ostream& out, std::ostream& progress) {
  const gis::MapExport m = mapExportOf(job, options);
  const std::string folder = job.stem + "_gis";
  tooling::ProgressLine line(progress, tooling::progressShown(false));
  const std::vector<std::string> names =
      gis::exportMaps(folder, site, m, [&line](std::size_t written, std::size_t files) {
        line.update([&] { return "maps: " + std::to_string(written) + " of " + std::to_string(files) + " files"; });
      });
  // Cleared before anything is written to `out`, so the summary does not share a line with the
  // progress text.
  line.clear();
  out << "Wrote " << folder << "/ with " << names.size() << " files:";
  for (const std::string& n : names) out << ' ' << n;
  out << "\nPlume outlines at";
  for (double s : m.standards) out << ' ' << tooling::shortestText(s);
  // An EPSG code of 0 is reported as no coordinate system.
  out << "; " << (site.epsg ? "EPSG:" + std::to_string(site.epsg) : std::string("no coordinate system given"))
      << ", source centre at " << tooling::shortestText(site.easting) << ", " << tooling::shortestText(site.northing)
      << ", flow azimuth " << tooling::shortestText(site.azimuth) << " degrees\n";
}

}  // namespace plumex::cli
