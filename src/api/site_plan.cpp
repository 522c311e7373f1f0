// The checks of a site job and its plan: the chain, and per source the
// single-species problems and the weights that combine them.
#include "api/site_plan.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "api/job_access.hpp"
#include "driver/program.hpp"
#include "driver/source_history.hpp"

namespace plumex::detail {
namespace {

// Gives, for example, sources[1] (A), or just sources[1] when the source has no name. It prefixes
// messages so that errors point at the source.
std::string sourceName(const SiteJob& site, std::size_t s) {
  const std::string& name = site.sources[s].name;
  return "sources[" + std::to_string(s) + "]" + (name.empty() ? "" : " (" + name + ")");
}

// The aquifer job with the source's patch and no outputs of its own.
Job patchJob(const SiteJob& site, const SiteSource& source) {
  // Clears the wells and the grid times, so validation and unit evaluations see only the patch and
  // not the aquifer job's own outputs.
  Job job = site.aquifer;
  ProblemData& p = job.values;
  p.WIDTH = source.width, p.Z1 = source.bottom, p.Z2 = source.top;
  p.NOBS = 0, p.XOBS.clear(), p.YOBS.clear(), p.ZOBS.clear();
  p.NTIMES = 0, p.TIMES.clear();
  return job;
}

// validate(job), its message prefixed with where the value is.
void validateAs(const Job& job, const std::string& where) {
  try {
    validate(job);
  } catch (const JobError& e) {
    // The check name is kept; only the message gains the prefix.
    throw JobError(e.check(), where + ": " + e.what());
  }
}

void checkLevels(const SiteJob& site, std::size_t s, const std::vector<std::string>& names) {
  const SiteSource& source = site.sources[s];
  const std::string where = sourceName(site, s);
  // Each source must give levels for every species, in the order of the job's names.
  if (source.levels.size() != names.size()) {
    throw JobError("levels", where + " has levels of " + std::to_string(source.levels.size()) +
                                 " species, the job has " + std::to_string(names.size()));
  }
  // Programs below 3 take one finite level >= 0 per species. From program 3 on, a species gives
  // one level per history time, and those levels are validated as the job's HCONC.
  const bool history = site.aquifer.program >= 3;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::vector<double>& levels = source.levels[i];
    const std::string at = where + ", species " + names[i];
    if (!history) {
      if (levels.size() != 1) throw JobError("levels", at + ": a constant or decaying source has one level");
      if (!(std::isfinite(levels[0]) && levels[0] >= 0)) {
        throw JobError("levels", at + ": the level must be a finite number >= 0");
      }
      continue;
    }
    Job job = patchJob(site, source);
    job.values.HCONC = levels;
    // A negative NHIST counts as 0 history times.
    if (levels.size() != static_cast<std::size_t>(std::max(job.values.NHIST, 0))) {
      throw JobError("levels", at + ": " + std::to_string(levels.size()) + " levels for " +
                                   std::to_string(job.values.NHIST) + " history times");
    }
    validateAs(job, at);
  }
}

// The unit problem of one rate: a level 1 from time 0.
Job unitJob(const SiteJob& site, const SiteSource& source, double rate, double retardation) {
  Job job = patchJob(site, source);
  ProblemData& p = job.values;
  p.DECAY = rate;
  p.RETARD = retardation;
  p.CO = 1.0;
  // The history programs need a history, so the unit level is given as one step at time 0.
  if (job.program >= 3) p.NHIST = 1, p.HTIME = {0.0}, p.HCONC = {1.0};
  return job;
}

SourcePlan planSource(const SiteJob& site, std::size_t s, const SitePlan& plan, double retardation) {
  const SiteSource& source = site.sources[s];
  SourcePlan out;
  out.x = source.x, out.y = source.y;
  for (const double rate : plan.chain.rates) {
    out.unitJobs.push_back(unitJob(site, source, rate, retardation));
    // Each rate's unit job is validated, with messages prefixed by the source's name.
    validateAs(out.unitJobs.back(), sourceName(site, s));
  }
  const std::size_t n = plan.species, rates = plan.chain.rates.size();
  std::vector<std::vector<double>> stepLevels;  // [step][species]
  // Programs up to 2 have one step from time 0, weighted by the levels themselves.
  out.direct = site.aquifer.program <= 2;
  if (out.direct) {
    out.stepStart = {0.0};
    stepLevels.assign(1, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) stepLevels[0][i] = source.levels[i][0];
  } else {
    const Program& program = programNumbered(site.aquifer.program);
    SourceHistory history;
    // Each species' history is built from the aquifer values, with only HCONC replaced by that
    // species' levels. The step starts are taken from the first species.
    for (std::size_t i = 0; i < n; ++i) {
      ProblemData p = site.aquifer.values;
      p.HCONC = source.levels[i];
      buildSourceHistory(p, program, history);
      if (i == 0) {
        stepLevels.assign(history.steps.size(), std::vector<double>(n));
        for (const SourceStep& step : history.steps) out.stepStart.push_back(step.tStart);
      }
      for (std::size_t k = 0; k < history.steps.size(); ++k) stepLevels[k][i] = history.steps[k].dConc;
    }
  }
  // With 2 steps, 3 species and 2 rates, weights holds 12 values, and the weights for step 1,
  // species 2 start at (1 * 3 + 2) * 2 = 10. rateWeights fills one step's slice of 6 values at a
  // time.
  out.weights.resize(stepLevels.size() * n * rates);
  for (std::size_t k = 0; k < stepLevels.size(); ++k) {
    rateWeights(plan.chain, stepLevels[k], std::span<double>(out.weights).subspan(k * n * rates, n * rates));
  }
  return out;
}

void checkScreens(const SiteJob& site) {
  const double thick = site.aquifer.values.THICK;
  for (std::size_t w = 0; w < site.wells.size(); ++w) {
    if (!site.wells[w].screen) continue;
    const Screen& sc = *site.wells[w].screen;
    // The condition is negated as a whole, so a NaN bound fails as well.
    if (!(0 <= sc.bottom && sc.bottom < sc.top && sc.top <= thick)) {
      throw JobError("screen", "wells[" + std::to_string(w) + "]: the screen must have 0 <= bottom < top <= THICK");
    }
  }
}

void checkPlanes(const SiteJob& site) {
  const double thick = site.aquifer.values.THICK;
  for (std::size_t k = 0; k < site.planes.size(); ++k) {
    const PlaneWindow& w = site.planes[k].window;
    const std::string where = "planes[" + std::to_string(k) + "]";
    // A plane must lie at or past x = 0. Its y range may reach an infinite bound, but NaN fails.
    if (!(std::isfinite(w.x) && w.x >= 0)) throw JobError("planes", where + ": x must be a finite number >= 0");
    if (!(w.yFrom < w.yTo) || std::isnan(w.yFrom) || std::isnan(w.yTo)) {
      throw JobError("planes", where + ": y must run from a lower to a higher value");
    }
    if (!(0 <= w.zFrom && w.zFrom < w.zTo && w.zTo <= thick)) {
      throw JobError("planes", where + ": z must have 0 <= from < to <= THICK");
    }
  }
}

void checkSite(const SiteJob& site) {
  if (site.sources.empty()) throw JobError("sources", "a site job needs at least one source");
  if (!(site.porosity > 0 && site.porosity <= 1)) throw JobError("porosity", "porosity must be > 0 and <= 1");
  if (!(std::isfinite(site.massPerConcentrationVolume) && site.massPerConcentrationVolume > 0)) {
    throw JobError("massPerConcentrationVolume", "massPerConcentrationVolume must be a finite number > 0");
  }
  std::vector<Point> points;
  // A screened well is checked as the point at its screen's bottom; checkScreens checks the screen
  // itself.
  for (const SiteWell& w : site.wells) points.push_back(w.screen ? Point{w.at.x, w.at.y, w.screen->bottom} : w.at);
  validatePoints(site.aquifer.values, points);
  checkScreens(site);
  checkPlanes(site);
  validateTimes(site.times, "tMIN", "tMIN must be >= 0");
  validateTimes(site.gridTimes, "TIMES", "Invalid time value");
  for (std::size_t s = 0; s < site.sources.size(); ++s) {
    const SiteSource& source = site.sources[s];
    // y may be negative, but x must be >= 0.
    if (!(std::isfinite(source.x) && source.x >= 0 && std::isfinite(source.y))) {
      throw JobError("sources", sourceName(site, s) + ": x and y must be finite numbers, x >= 0");
    }
  }
}

}  // namespace

SitePlan makeSitePlan(const SiteJob& site) {
  // The transport values first, on a patch that any aquifer holds.
  SiteSource whole;
  // The patch has width 1 over the full thickness and uses the aquifer's own decay and
  // retardation. Bad transport values are therefore reported against the aquifer before any site
  // check runs.
  whole.width = 1, whole.top = site.aquifer.values.THICK;
  validateAs(unitJob(site, whole, site.aquifer.values.DECAY, site.aquifer.values.RETARD), "aquifer");
  checkSite(site);
  SitePlan plan;
  plan.chain = makeChain(site.species, site.aquifer.values.DECAY, site.aquifer.values.RETARD);
  plan.species = plan.chain.order.size();
  // With no species, the job has one species, named concentration.
  if (site.species.empty()) plan.names = {"concentration"};
  for (const Species& s : site.species) plan.names.push_back(s.name);
  // Retardation comes from the first species unless that species gives 0, in which case the
  // aquifer's is used. The chosen value applies to every rate's unit job.
  const double retardation = site.species.empty() || site.species[0].retardation == 0 ? site.aquifer.values.RETARD
                                                                                      : site.species[0].retardation;
  // Every source's levels are checked before any source is planned.
  for (std::size_t s = 0; s < site.sources.size(); ++s) checkLevels(site, s, plan.names);
  for (std::size_t s = 0; s < site.sources.size(); ++s) plan.sources.push_back(planSource(site, s, plan, retardation));
  // evaluate multiplies a plane's concentration integral by flux to give discharge.
  plan.flux = site.porosity * site.aquifer.values.V * site.massPerConcentrationVolume;
  return plan;
}

}  // namespace plumex::detail
