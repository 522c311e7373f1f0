// A site job's grid: per grid time, source, step and rate one distribution of
// the unit problem over the nodes down-gradient of the source's plane, its
// values combined into each species node by node, the steps summed in input
// order as the programs sum them.
#include <cstddef>
#include <span>
#include <vector>

#include "api/site_plan.hpp"

namespace plumex::detail {
namespace {

using Values = std::vector<std::vector<double>>;

// The grid's axes in the source's coordinates, only the x nodes at or past its
// plane (kept[i'] is the node's index in the grid's x axis).
GridAxes shiftedAxes(const GridAxes& grid, const SourcePlan& source, std::vector<std::size_t>& kept) {
  GridAxes axes;
  kept.clear();
  for (std::size_t i = 0; i < grid.x.size(); ++i) {
    if (grid.x[i] - source.x < 0) continue;
    kept.push_back(i);
    axes.x.push_back(grid.x[i] - source.x);
  }
  for (const double y : grid.y) axes.y.push_back(y - source.y);
  axes.z = grid.z;
  return axes;
}

}  // namespace

void siteGrid(const SiteJob& site, const SitePlan& plan, Workspace& ws, Values& out) {
  const std::size_t nx = site.grid.x.size(), ny = site.grid.y.size(), nz = site.grid.z.size();
  const std::size_t nodes = nx * ny * nz, rates = plan.chain.rates.size();
  std::vector<std::size_t> kept;
  Values unit(rates);
  std::vector<double> sum;
  for (std::size_t s = 0; s < plan.sources.size(); ++s) {
    const SourcePlan& source = plan.sources[s];
    const GridAxes axes = shiftedAxes(site.grid, source, kept);
    const std::size_t part = kept.size() * ny * nz;
    if (part == 0) continue;
    for (std::vector<double>& u : unit) u.resize(part);
    sum.resize(plan.species * part);
    for (std::size_t b = 0; b < site.gridTimes.size(); ++b) {
      std::fill(sum.begin(), sum.end(), 0.0);
      for (std::size_t k = 0; k < source.stepStart.size(); ++k) {
        const double e = source.direct ? site.gridTimes[b] : site.gridTimes[b] - source.stepStart[k];
        if (!source.direct && !(e > 0.0)) continue;  // adds 0.0 to each sum: nothing
        for (std::size_t r = 0; r < rates; ++r) distribution(source.unitJobs[r], axes, std::span(&e, 1), ws, unit[r]);
        for (std::size_t i = 0; i < plan.species; ++i) {
          const double* w = &source.weights[(k * plan.species + i) * rates];
          double* into = &sum[i * part];
          for (std::size_t n = 0; n < part; ++n) {
            double c = unit[0][n] * w[0];
            for (std::size_t r = 1; r < rates; ++r) c = c + unit[r][n] * w[r];
            into[n] = source.direct ? c : c + into[n];
          }
        }
      }
      for (std::size_t i = 0; i < plan.species; ++i) {
        for (std::size_t n = 0; n < part; ++n) {
          const std::size_t row = n / kept.size();  // (z, y) of the node
          double& at = out[i][b * nodes + row * nx + kept[n % kept.size()]];
          at = s == 0 ? sum[i * part + n] : at + sum[i * part + n];
        }
      }
    }
  }
}

}  // namespace plumex::detail
