/*
 * Turns a site job and its observations into a concentration model. sitePlaces resolves each
 * observation's species and its well or point. It groups the observations by place, giving each
 * place its distinct sorted times, and records where each observation's value will sit.
 * SiteModel::concentrations sets the estimated values by key, rebuilds the bare site job, and
 * evaluates it once per place at that place's times. It then picks each observation's value by its
 * target, and keeps a refused job's message for refusal().
 */
#include "fit/job_site_model.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <tuple>

#include "tooling/failure.hpp"
#include "tooling/text.hpp"

namespace plumex::fit {
namespace {

// Joins the names, each made printable, with ", " for the messages.
std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + tooling::printable(n);
  return out;
}

std::string quotedName(const std::string& text) { return "\"" + tooling::printable(text) + "\""; }

// Each observation's species: by its column, or the job's only one. A job
// without [[species]] does not read the column.
std::vector<std::size_t> resolveSpecies(const SitePlaces& p, bool jobHasSpecies, const Observations& o) {
  // With several species, a file without a species column cannot say which one a row is; with one
  // species, every row takes index 0.
  if (p.species.size() > 1 && !o.bySpecies)
    tooling::refuse(o.file + ": the job has " + std::to_string(p.species.size()) + " species (" + listed(p.species) +
                    "): give each observation's in a column \"species\"");
  std::vector<std::size_t> species;
  for (const Observation& row : o.rows) {
    std::size_t index = 0;
    // Without [[species]] in the job, p.species holds only the placeholder and any species column
    // is ignored, so the index stays 0.
    if (o.bySpecies && jobHasSpecies) {
      const std::string where = o.file + ":" + std::to_string(row.line) + ": ";
      if (row.species.empty()) tooling::refuse(where + "the species is empty");
      const auto it = std::find(p.species.begin(), p.species.end(), row.species);
      if (it == p.species.end())
        tooling::refuse(where + "unknown species " + quotedName(row.species) + " (the job's: " + listed(p.species) +
                        ")");
      // The position in p.species, used as the first index into valuesAt's result.
      index = static_cast<std::size_t>(it - p.species.begin());
    }
    species.push_back(index);
  }
  return species;
}

}  // namespace

// Clearing the wells, times, grid and planes leaves no outputs; valuesAt later supplies one place
// and its times.
SiteJob bareSiteJob(const jobs::JobDefinition& definition) {
  SiteJob site = definition.siteJob();
  site.wells.clear();
  site.times.clear();
  site.grid = {};
  site.gridTimes.clear();
  site.planes.clear();
  return site;
}

// Evaluates the bare job on one thread only for its checks; the results are dropped.
void checkSiteJob(const jobs::JobDefinition& definition) { evaluate(bareSiteJob(definition), {.threads = 1}); }

SitePlaces sitePlaces(const jobs::JobDefinition& definition, Observations& observations) {
  const SiteJob site = definition.siteJob();
  SitePlaces p;
  // A job without [[species]] gets one name so p.species is never empty; p.named tells the two
  // cases apart.
  if (site.species.empty()) p.species = {"concentration"};
  for (const Species& s : site.species) p.species.push_back(s.name);
  p.named = !site.species.empty();
  const std::vector<std::size_t> species = resolveSpecies(p, p.named, observations);
  if (p.named)
    for (std::size_t i = 0; i < species.size(); ++i) observations.rows[i].species = p.species[species[i]];

  // A well name or an exact (x, y, z) maps to a place index, so repeated observations share one
  // place: three rows at well A and one at point (1, 2, 3) give two places.
  std::map<std::string, std::size_t> byName;
  std::map<std::tuple<double, double, double>, std::size_t> byPoint;
  std::vector<std::size_t> placeOf;
  for (Observation& o : observations.rows) {
    const std::string where = observations.file + ":" + std::to_string(o.line) + ": ";
    SiteWell place;
    std::size_t* slot = nullptr;
    if (!o.well.empty()) {
      const auto it =
          std::find_if(site.wells.begin(), site.wells.end(), [&](const SiteWell& w) { return w.name == o.well; });
      if (it == site.wells.end()) tooling::refuse(where + "unknown well " + quotedName(o.well));
      place = *it;
      // try_emplace offers the next index, p.places.size(), but keeps an index already there, so
      // *slot equal to the size marks a new place.
      slot = &byName.try_emplace(o.well, p.places.size()).first->second;
    } else {
      place.at = o.point;
      slot = &byPoint.try_emplace(std::make_tuple(o.point.x, o.point.y, o.point.z), p.places.size()).first->second;
    }
    // A screened well stands for its x and y with z NaN, and its depth is not checked.
    o.point = place.screen ? Point{place.at.x, place.at.y, std::nan("")} : place.at;
    if (!place.screen && (o.point.z < 0 || o.point.z > site.aquifer.values.THICK))
      tooling::refuse(where +
                      "z must lie in the aquifer, 0 to THICK = " + tooling::messageNumber(site.aquifer.values.THICK));
    if (!(o.time > 0)) tooling::refuse(where + "time must be > 0");
    // A new place gets its entry in places and an empty time list together, keeping both vectors
    // the same length.
    if (*slot == p.places.size()) p.places.push_back(place), p.times.emplace_back();
    placeOf.push_back(*slot);
    p.times[*slot].push_back(o.time);
  }
  // Sorting and dropping duplicates lists each time once: times 5, 2, 5 become 2, 5.
  for (std::vector<double>& t : p.times) {
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
  }
  // A second pass, once the time lists are final: lower_bound gives the time's position, so time 5
  // above maps to index 1.
  for (std::size_t i = 0; i < observations.rows.size(); ++i) {
    const std::vector<double>& t = p.times[placeOf[i]];
    const auto at = std::lower_bound(t.begin(), t.end(), observations.rows[i].time);
    p.targets.push_back({species[i], placeOf[i], static_cast<std::size_t>(at - t.begin())});
  }
  return p;
}

// Overwrites site's wells and times, so one job is reused for each place.
std::vector<std::vector<double>> valuesAt(SiteJob& site, const SiteWell& place, const std::vector<double>& times) {
  site.wells.assign(1, place);
  site.times = times;
  const Results r = evaluate(site, {.threads = 1});
  std::vector<std::vector<double>> out;
  for (const Quantity& q : r.quantities) out.push_back(q.wells);
  return out;
}

// places_ is a reference: the SitePlaces passed must outlive the model.
SiteModel::SiteModel(jobs::JobDefinition definition, std::vector<std::string> keys, const SitePlaces& places)
    : definition_(std::move(definition)), keys_(std::move(keys)), places_(places) {}

bool SiteModel::concentrations(std::span<const double> values, std::span<double> out) {
  try {
    // values[i] goes to keys_[i]; definition_ keeps these values after the call.
    for (std::size_t i = 0; i < keys_.size(); ++i) definition_.set(keys_[i], values[i]);
    SiteJob site = bareSiteJob(definition_);
    std::vector<std::vector<std::vector<double>>> at;  // [place][species][time]
    for (std::size_t k = 0; k < places_.places.size(); ++k)
      at.push_back(valuesAt(site, places_.places[k], places_.times[k]));
    // out takes one value per target, in observation order.
    for (std::size_t i = 0; i < places_.targets.size(); ++i) {
      const SitePlaces::Target& t = places_.targets[i];
      out[i] = at[t.place][t.species][t.time];
    }
    return true;
  } catch (const JobError& e) {
    refusal_ = e.what();
    return false;
  } catch (const jobs::JobFileError& e) {
    refusal_ = e.what();
    return false;
  }
}

}  // namespace plumex::fit
