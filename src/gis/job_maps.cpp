#include "gis/job_maps.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "metrics/plume_metrics.hpp"
#include "tooling/progress_line.hpp"
#include "tooling/text.hpp"

namespace plumex::gis {
namespace {

// 1% of the largest concentration of the run, to two significant digits.
double defaultStandard(const std::vector<double>& grid) {
  double largest = 0;
  for (double c : grid) largest = std::max(largest, c);
  std::array<char, 32> text;
  const auto end =
      std::to_chars(text.data(), text.data() + text.size(), 0.01 * largest, std::chars_format::general, 2).ptr;
  double rounded = 0;
  std::from_chars(text.data(), end, rounded);
  return rounded;
}

std::string baseName(const std::string& stem) {
  const std::size_t slash = stem.find_last_of('/');
  return slash == std::string::npos ? stem : stem.substr(slash + 1);
}

}  // namespace

MapExport mapExportOf(const Results& r, const std::string& stem, const MapOptions& options) {
  const ProblemData& p = r.job.values;
  const GridAxes& g = r.grid;
  const Quantity& c = r.quantity("concentration");
  MapExport m;
  m.name = baseName(stem);
  m.distributions.plan = {g.x.empty() ? p.XMIN : g.x.front(), p.DX,
                          g.y.empty() ? p.YMIN : g.y.front(), p.DY,
                          static_cast<int>(g.x.size()),       static_cast<int>(g.y.size())};
  m.distributions.z = g.z;
  for (std::size_t n = 0; n < r.gridTimes.size(); ++n) {
    m.distributions.times.push_back(r.gridTimes[n]);
    const auto first = c.grid.begin() + static_cast<std::ptrdiff_t>(r.gridIndex(n, 0, 0, 0));
    m.distributions.values.emplace_back(first, first + static_cast<std::ptrdiff_t>(r.nodes()));
  }
  m.WIDTH = p.WIDTH;
  m.Z1 = p.Z1;
  m.Z2 = p.Z2;
  const std::size_t wells = r.wellTimes.empty() ? 0 : r.wells.size();
  for (std::size_t w = 0; w < wells; ++w) {
    const std::span<const double> curve(c.wells.data() + r.wellIndex(w, 0), r.wellTimes.size());
    const metrics::WellMetrics peak = metrics::wellMetrics(r.wellTimes, curve, INFINITY);
    const Point& at = r.wells[w];
    m.wells.push_back({w < options.wellNames.size() ? options.wellNames[w] : std::to_string(w + 1), at.x, at.y, at.z,
                       peak.peak, peak.peakTime});
  }
  m.standards = options.standards;
  if (m.standards.empty() && !r.gridTimes.empty()) m.standards.push_back(defaultStandard(c.grid));
  m.northUp = options.northUp;
  return m;
}

void exportJobMaps(const Results& results, const std::string& stem, const SitePlacement& site,
                   const MapOptions& options, std::ostream& out, std::ostream& progress) {
  const MapExport m = mapExportOf(results, stem, options);
  const std::string folder = stem + "_gis";
  tooling::ProgressLine line(progress, tooling::progressShown(false));
  const std::vector<std::string> names = exportMaps(folder, site, m, [&line](std::size_t written, std::size_t files) {
    line.update([&] { return "maps: " + std::to_string(written) + " of " + std::to_string(files) + " files"; });
  });
  line.clear();
  out << "Wrote " << folder << "/ with " << names.size() << " files:";
  for (const std::string& n : names) out << ' ' << n;
  out << "\nPlume outlines at";
  for (double s : m.standards) out << ' ' << tooling::shortestText(s);
  out << "; " << (site.epsg ? "EPSG:" + std::to_string(site.epsg) : std::string("no coordinate system given"))
      << ", source centre at " << tooling::shortestText(site.easting) << ", " << tooling::shortestText(site.northing)
      << ", flow azimuth " << tooling::shortestText(site.azimuth) << " degrees\n";
}

}  // namespace plumex::gis
