// JobDefinition::siteJob: a TOML job's species, sources, screened wells and
// control planes, turned into the library's SiteJob.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "jobs/job_definition.hpp"
#include "jobs/job_values.hpp"

namespace plumex::jobs {
namespace {

using Impl = JobDefinition::Impl;

std::string speciesKey(std::size_t i) { return "species[" + std::to_string(i + 1) + "]."; }

std::vector<Species> siteSpecies(const Impl& job) {
  std::vector<Species> out;
  for (std::size_t i = 0; i < job.species.size(); ++i) {
    const std::string p = speciesKey(i);
    Species s;
    s.name = job.species[i].name;
    s.parent = job.species[i].parent;
    s.decay = job.has(p + "half_life") ? std::numbers::ln2 / job.get(p + "half_life") : job.get(p + "decay");
    if (!s.parent.empty()) s.yield = job.get(p + "yield");
    if (job.species[i].retardation) s.retardation = job.get(p + "retardation");
    out.push_back(std::move(s));
  }
  return out;
}

// The library refuses species of different retardations; refused here first,
// with its words, at the line that gives the one that differs.
void checkRetardations(const Impl& job, const std::vector<Species>& species, double aquifer) {
  const auto of = [&](const Species& s) { return s.retardation == 0 ? aquifer : s.retardation; };
  for (std::size_t i = 1; i < species.size(); ++i) {
    if (of(species[i]) == of(species[0])) continue;
    const std::size_t at = job.species[i].retardation ? i : 0;
    const Impl::Entry* entry = job.find(speciesKey(at) + "retardation");
    jobFileError(job.fileName, entry ? entry->line : 0,
                 "species " + species[i].name + " has another retardation than " + species[0].name +
                     ": the species are solved as one chain only when all move at one speed");
  }
}

// One source's levels [species][level], scaled by its factor.
std::vector<std::vector<double>> sourceLevels(const Impl& job, const std::string& p) {
  const double factor = job.get(p + "factor");
  const bool several = job.species.size() > 1;
  const std::size_t n = several ? job.species.size() : 1;
  std::vector<std::vector<double>> levels(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = several ? "." + job.species[i].name : "";
    if (job.program <= 2) {
      levels[i] = {job.get(p + "concentration" + name) * factor};
      continue;
    }
    const std::string history = p + "history" + name;
    for (int k = 1; k <= job.history; ++k) {
      const std::string key = history + "[" + std::to_string(k) + "].concentration";
      levels[i].push_back(job.has(key) ? job.get(key) * factor : 0.0);
    }
  }
  return levels;
}

std::vector<SiteSource> siteSources(const Impl& job) {
  std::vector<SiteSource> out;
  if (job.sourceNames.empty()) {
    out.push_back({.name = "",
                   .x = 0,
                   .y = 0,
                   .width = job.get("source.width"),
                   .bottom = job.get("source.bottom"),
                   .top = job.get("source.top"),
                   .levels = sourceLevels(job, "source.")});
    return out;
  }
  for (std::size_t s = 0; s < job.sourceNames.size(); ++s) {
    const std::string p = "sources[" + std::to_string(s + 1) + "].";
    out.push_back({.name = job.sourceNames[s],
                   .x = job.get(p + "x"),
                   .y = job.get(p + "y"),
                   .width = job.get(p + "width"),
                   .bottom = job.get(p + "bottom"),
                   .top = job.get(p + "top"),
                   .levels = sourceLevels(job, p)});
  }
  return out;
}

std::vector<SiteWell> siteWells(const Impl& job, const ProblemData& p) {
  std::vector<SiteWell> out;
  for (int j = 0; j < job.wells; ++j) {
    SiteWell well{.name = job.wellNames[j], .at = {p.XOBS[j], p.YOBS[j], p.ZOBS[j]}, .screen = std::nullopt};
    if (job.screened[j]) {
      const std::string s = "wells[" + std::to_string(j + 1) + "].screen.";
      well.screen = Screen{job.get(s + "bottom"), job.get(s + "top")};
      well.at.z = std::numeric_limits<double>::quiet_NaN();
    }
    out.push_back(std::move(well));
  }
  return out;
}

std::vector<ControlPlane> sitePlanes(const Impl& job, double thickness) {
  std::vector<ControlPlane> out;
  for (std::size_t k = 0; k < job.planes.size(); ++k) {
    const std::string p = "control_planes[" + std::to_string(k + 1) + "].";
    PlaneWindow w{.x = job.get(p + "x"), .yFrom = -HUGE_VAL, .yTo = HUGE_VAL, .zFrom = 0, .zTo = thickness};
    if (job.planes[k].y) w.yFrom = job.get(p + "y.from"), w.yTo = job.get(p + "y.to");
    if (job.planes[k].z) w.zFrom = job.get(p + "z.from"), w.zTo = job.get(p + "z.to");
    out.push_back({job.planes[k].name, w});
  }
  return out;
}

// The output times of [breakthrough], counted as the programs count them
// (the library's count, on a job that has a well for it).
std::vector<double> outputTimes(const Impl& job, Job aquifer) {
  if (!job.breakthrough) return {};
  ProblemData& p = aquifer.values;
  p.tMIN = job.get("breakthrough.from"), p.tMAX = job.get("breakthrough.to"), p.DELt = job.get("breakthrough.step");
  p.NOBS = 1, p.XOBS = {1}, p.YOBS = {0}, p.ZOBS = {p.Z1};
  return jobOutputTimes(aquifer);
}

// The mass unit of the concentration unit ("mg" of "mg/L"); kg when it has
// no mass of its own before its slash.
UnitScale massScale(const std::string& concentration, std::string& text) {
  text = concentration.substr(0, concentration.find('/'));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const std::optional<UnitScale> mass = parseUnit(text);
  if (mass && mass->mass == 1 && mass->length == 0 && mass->time == 0) return *mass;
  text = "kg";
  return *parseUnit("kg");
}

}  // namespace

bool JobDefinition::isSiteJob() const { return impl_->siteJob(); }

std::string JobDefinition::dischargeUnit() const {
  std::string mass;
  massScale(impl_->units.concentration, mass);
  return mass + "/" + impl_->units.time;
}

std::vector<double> JobDefinition::standards() const {
  std::vector<double> out;
  for (std::size_t i = 0; i < impl_->species.size(); ++i) {
    out.push_back(impl_->species[i].standard ? impl_->get(speciesKey(i) + "standard")
                                             : std::numeric_limits<double>::quiet_NaN());
  }
  return out;
}

SiteJob JobDefinition::siteJob() const {
  const Impl& job = *impl_;
  SiteJob site;
  site.aquifer = derive();
  const ProblemData& p = site.aquifer.values;
  site.species = siteSpecies(job);
  checkRetardations(job, site.species, p.RETARD);
  // Decay of the dissolved phase only: every species' rate over the one R
  // of the chain (its yields are ratios of rates and stay).
  if (job.decayDissolvedOnly) {
    for (Species& s : site.species) s.decay /= p.RETARD;
  }
  site.sources = siteSources(job);
  site.wells = siteWells(job, p);
  site.times = outputTimes(job, site.aquifer);
  if (job.distribution) {
    site.grid = jobGrid(site.aquifer);
    site.gridTimes = p.TIMES;
  }
  site.planes = sitePlanes(job, p.THICK);
  if (job.has("aquifer.porosity")) site.porosity = job.get("aquifer.porosity");
  // discharge = porosity V C area: C in the concentration unit, area in the
  // length unit squared, V in length per time; in mass units per time.
  std::string mass;
  const UnitScale m = massScale(job.units.concentration, mass);
  const UnitScale c = *parseUnit(job.units.concentration), l = *parseUnit(job.units.length);
  const __int128 num = c.num * l.num * l.num * l.num * m.den, den = c.den * l.den * l.den * l.den * m.num;
  site.massPerConcentrationVolume = static_cast<double>(static_cast<long double>(num) / static_cast<long double>(den));
  site.labels = labels();
  return site;
}

}  // namespace plumex::jobs
