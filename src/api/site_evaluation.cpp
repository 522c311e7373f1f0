// A site job evaluated: per source and distinct decay rate one single-species
// problem of a unit level, its responses combined by the chain's weights into
// each species (api/chain.hpp), the sources added up. Point wells and the grid
// take the batch evaluation (breakthrough, distribution), screens and planes the
// kernel's window solution. For one species and one source every value is the
// double evaluate(job) gives: the weight is the level itself, the steps are
// summed as the programs sum them (term + sum, in input order).
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "api/results_access.hpp"
#include "api/site_plan.hpp"
#include "driver/program.hpp"
#include "kernel/window_solution.hpp"
#include "plumex/site.hpp"

namespace plumex {
namespace {

using detail::SitePlan;
using detail::SourcePlan;
using Values = std::vector<std::vector<double>>;  // [species][target * times + time]

// Marks a step that has not yet begun at an output time. No valid index into values can equal it.
constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// The elapsed times since each step began, for the output times: values to
// evaluate, and index[b * steps + k] into them (NONE before the step begins).
struct Elapsed {
  std::vector<double> values;
  std::vector<std::size_t> index;
};

// A direct source has a single step, so the output times are evaluated as they are and index[b] =
// b. Otherwise only positive elapsed times are kept: times {5, 10} with steps starting at {0, 8}
// give values {5, 10, 2} and index {0, NONE, 1, 2}.
Elapsed elapsedTimes(const SourcePlan& source, std::span<const double> times) {
  Elapsed el;
  const std::size_t steps = source.stepStart.size();
  el.index.assign(times.size() * steps, NONE);
  if (source.direct) {
    el.values.assign(times.begin(), times.end());
    for (std::size_t b = 0; b < times.size(); ++b) el.index[b] = b;
    return el;
  }
  for (std::size_t b = 0; b < times.size(); ++b) {
    for (std::size_t k = 0; k < steps; ++k) {
      const double e = times[b] - source.stepStart[k];
      if (e > 0.0) el.index[b * steps + k] = el.values.size(), el.values.push_back(e);
    }
  }
  return el;
}

// sum_r U_r w_r, formed from its first product.
double combined(const Values& unit, std::size_t at, const double* w) {
  // Starting from the first product rather than from 0 makes a single rate's value exactly U_0
  // w_0. unit must hold at least one rate.
  double c = unit[0][at] * w[0];
  for (std::size_t r = 1; r < unit.size(); ++r) c = c + unit[r][at] * w[r];
  return c;
}

// Adds one source's share at `targets` (the kept ones, q-th at targets[q])
// from its unit responses unit[r][q * elapsed + e].
void addSource(const SitePlan& plan, const SourcePlan& source, const Elapsed& el, std::size_t nt,
               std::span<const std::size_t> targets, const Values& unit, bool first, Values& out) {
  // weights is laid out as [step][species][rate]. A direct source has one step, so the weights for
  // species i start at i * rates.
  const std::size_t rates = plan.chain.rates.size(), steps = source.stepStart.size(), ne = el.values.size();
  for (std::size_t q = 0; q < targets.size(); ++q) {
    for (std::size_t b = 0; b < nt; ++b) {
      for (std::size_t i = 0; i < plan.species; ++i) {
        double c = 0.0;
        if (source.direct) {
          c = combined(unit, q * ne + b, &source.weights[i * rates]);
        } else {
          for (std::size_t k = 0; k < steps; ++k) {
            const std::size_t e = el.index[b * steps + k];
            const double term =
                e == NONE ? 0.0 : combined(unit, q * ne + e, &source.weights[(k * plan.species + i) * rates]);
            c = term + c;
          }
        }
        double& into = out[i][targets[q] * nt + b];
        // The first source overwrites and later sources add. Only kept targets are touched; every
        // other target keeps what earlier sources left, or the 0 the caller filled in.
        into = first ? c : into + c;
      }
    }
  }
}

void pointWells(const SiteJob& site, const SitePlan& plan, Workspace& ws, Values& out) {
  const std::size_t nt = site.times.size();
  for (std::size_t s = 0; s < plan.sources.size(); ++s) {
    const SourcePlan& source = plan.sources[s];
    std::vector<std::size_t> kept;
    std::vector<Point> shifted;
    for (std::size_t w = 0; w < site.wells.size(); ++w) {
      const SiteWell& well = site.wells[w];
      // Screened wells are left to screenedWells, and wells up-gradient of the source get nothing
      // from it. Kept wells are shifted into the source's coordinates, with z unchanged.
      if (well.screen || well.at.x - source.x < 0) continue;
      kept.push_back(w);
      shifted.push_back({well.at.x - source.x, well.at.y - source.y, well.at.z});
    }
    const Elapsed el = elapsedTimes(source, site.times);
    Values unit(plan.chain.rates.size(), std::vector<double>(kept.size() * el.values.size()));
    // breakthrough is skipped when there are no kept wells or no elapsed times. addSource still
    // writes 0 for kept wells whose steps have all not begun.
    if (!unit[0].empty()) {
      for (std::size_t r = 0; r < unit.size(); ++r) breakthrough(source.unitJobs[r], shifted, el.values, ws, unit[r]);
    }
    addSource(plan, source, el, nt, kept, unit, s == 0, out);
  }
}

// The window solution of each kept window, for each rate and elapsed time.
struct WindowTarget {
  std::size_t index;
  double x;
  kernel::Window window;
};

void windows(const SiteJob& site, const SitePlan& plan, const SourcePlan& source, std::span<const WindowTarget> targets,
             std::span<const double> times, bool first, Values& out) {
  const Elapsed el = elapsedTimes(source, times);
  Values unit(plan.chain.rates.size(), std::vector<double>(targets.size() * el.values.size()));
  const kernel::KernelVariant variant = programNumbered(site.aquifer.program).kernel;
  kernel::GaussRule rule;
  kernel::WindowSeries series;
  for (std::size_t r = 0; r < unit.size(); ++r) {
    const ProblemData& p = source.unitJobs[r].values;
    // Coefficients are derived per rate, because each unit job has its own DECAY and RETARD. The
    // series is prepared once per window and reused for every elapsed time.
    const kernel::DerivedCoefficients c = kernel::deriveCoefficients(p);
    for (std::size_t q = 0; q < targets.size(); ++q) {
      kernel::prepareWindowSeries(p, c, targets[q].window, series);
      for (std::size_t e = 0; e < el.values.size(); ++e) {
        unit[r][q * el.values.size() + e] =
            kernel::unitWindowSolution(p, c, variant, series, rule, targets[q].x, targets[q].window, el.values[e]);
      }
    }
  }
  // addSource writes to the targets' own indices into out, not to their positions in targets.
  std::vector<std::size_t> kept;
  for (const WindowTarget& t : targets) kept.push_back(t.index);
  addSource(plan, source, el, times.size(), kept, unit, first, out);
}

void screenedWells(const SiteJob& site, const SitePlan& plan, Values& out) {
  for (std::size_t s = 0; s < plan.sources.size(); ++s) {
    const SourcePlan& source = plan.sources[s];
    std::vector<WindowTarget> targets;
    for (std::size_t w = 0; w < site.wells.size(); ++w) {
      const SiteWell& well = site.wells[w];
      if (!well.screen || well.at.x - source.x < 0) continue;
      // A screen is a window at the well's y only, spanning from the screen's bottom to its top.
      const kernel::Window window{
          .yFrom = well.at.y - source.y, .zBottom = well.screen->bottom, .zTop = well.screen->top};
      targets.push_back({w, well.at.x - source.x, window});
    }
    windows(site, plan, source, targets, site.times, s == 0, out);
  }
}

// [species][plane * times + time]: the integral of the concentration over each window.
void planeIntegrals(const SiteJob& site, const SitePlan& plan, Values& out) {
  for (std::size_t s = 0; s < plan.sources.size(); ++s) {
    const SourcePlan& source = plan.sources[s];
    std::vector<WindowTarget> targets;
    for (std::size_t k = 0; k < site.planes.size(); ++k) {
      const PlaneWindow& w = site.planes[k].window;
      // Planes up-gradient of the source get nothing from it.
      if (w.x - source.x < 0) continue;
      const kernel::Window window{
          .yFrom = w.yFrom - source.y, .yTo = w.yTo - source.y, .acrossY = true, .zBottom = w.zFrom, .zTop = w.zTo};
      targets.push_back({k, w.x - source.x, window});
    }
    windows(site, plan, source, targets, site.times, s == 0, out);
  }
  // The depth scaling is applied once, after every source has been added. Because it is linear,
  // this equals scaling each source's share.
  for (std::size_t k = 0; k < site.planes.size(); ++k) {
    const double depth = site.planes[k].window.zTo - site.planes[k].window.zFrom;
    for (std::vector<double>& species : out) {
      for (std::size_t b = 0; b < site.times.size(); ++b) species[k * site.times.size() + b] *= depth;
    }
  }
}

}  // namespace

Results evaluate(const SiteJob& site, EvaluationOptions options) {
  const SitePlan plan = detail::makeSitePlan(site);
  Results r;
  r.job = site.aquifer;
  r.labels = site.labels;
  r.labels.wellNames.clear();
  for (const SiteWell& w : site.wells) {
    // A screened well is listed with z as NaN, and its screen is stored separately. An unnamed
    // well is named by its 1-based position, such as 3.
    r.wells.push_back(w.screen ? Point{w.at.x, w.at.y, std::nan("")} : w.at);
    r.labels.wellNames.push_back(w.name.empty() ? std::to_string(r.wells.size()) : w.name);
  }
  ProblemData& p = r.job.values;
  // The job's observation points are replaced by the site's wells, so completeLabels and the
  // results describe those wells.
  p.NOBS = static_cast<std::int32_t>(site.wells.size());
  p.XOBS.clear(), p.YOBS.clear(), p.ZOBS.clear();
  for (const Point& w : r.wells) p.XOBS.push_back(w.x), p.YOBS.push_back(w.y), p.ZOBS.push_back(w.z);
  detail::completeLabels(r.labels, r.job, r.wells.size());
  r.wellTimes = site.times;
  r.grid = site.grid;
  r.gridTimes = site.gridTimes;
  for (const SiteWell& w : site.wells) {
    // screens is filled only when some well has a screen. Wells without one then keep a NaN pair.
    if (w.screen) r.screens.assign(site.wells.size(), Screen{std::nan(""), std::nan("")});
  }
  for (std::size_t w = 0; w < site.wells.size() && !r.screens.empty(); ++w) {
    if (site.wells[w].screen) r.screens[w] = *site.wells[w].screen;
  }
  for (const ControlPlane& plane : site.planes) r.planeNames.push_back(plane.name), r.planes.push_back(plane.window);
  if (!site.planes.empty()) r.planeTimes = site.times;

  Workspace ws(options);
  Values wells(plan.species, std::vector<double>(site.wells.size() * site.times.size(), 0.0));
  // Point wells and screened wells write disjoint sets of entries in the same array, so the first
  // source overwriting in one pass does not erase values written by the other pass.
  pointWells(site, plan, ws, wells);
  screenedWells(site, plan, wells);
  Values grid(plan.species, std::vector<double>(r.nodes() * site.gridTimes.size(), 0.0));
  detail::siteGrid(site, plan, ws, grid);
  Values planes(plan.species, std::vector<double>(site.planes.size() * site.times.size(), 0.0));
  planeIntegrals(site, plan, planes);

  for (std::size_t i = 0; i < plan.species; ++i) {
    Quantity q;
    q.name = plan.names[i];
    q.unit = r.labels.concentrationUnit;
    q.wells = std::move(wells[i]);
    q.grid = std::move(grid[i]);
    for (std::size_t k = 0; k < site.planes.size(); ++k) {
      const PlaneWindow& w = site.planes[k].window;
      // A plane with an infinite y bound has no finite area, so its mean is NaN; discharge is
      // plan.flux times the integral either way. An integral of 2 over a 1 by 4 window gives a
      // mean of 0.5.
      const double area = (w.yTo - w.yFrom) * (w.zTo - w.zFrom);
      for (std::size_t b = 0; b < site.times.size(); ++b) {
        const double integral = planes[i][k * site.times.size() + b];
        q.discharge.push_back(plan.flux * integral);
        q.planeMean.push_back(std::isfinite(area) ? integral / area : std::nan(""));
      }
    }
    r.quantities.push_back(std::move(q));
  }
  return r;
}

}  // namespace plumex
