// A site job (plumex/site.hpp) as a concentration model: each observation
// belongs to a species and a place, a well of the job (a screened well gives
// its screen's mean) or a point; the estimated values are set by key on the
// job, the site job is made again and evaluated at each place at its own
// times.
//
// Species-specific values are estimated by their job keys ("species[2].half_life")
// or by the species' name: "species.NAME.KEY" stands for "species[i].KEY" of
// the species named NAME (jobs::JobDefinition::keyOf).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fit/calibration.hpp"
#include "fit/observations.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/site.hpp"

namespace plumex::fit {

/// The observations of a site job by place and species.
struct SitePlaces {
  std::vector<std::string> species;        // the job's species, as its quantities are named
  bool named = false;                      // the job has [[species]]: each observation's is set by name
  std::vector<SiteWell> places;            // each distinct well or point observed
  std::vector<std::vector<double>> times;  // [place]: its times, increasing, each once
  struct Target {
    std::size_t species = 0, place = 0, time = 0;
  };
  std::vector<Target> targets;  // one per observation
};

/// Resolves each observation's species and place against the site job and
/// checks it as checkDomain does (a screened well by its screen). Throws
/// tooling::Failure (status 1) naming the file and, where there is one, the
/// line: "wells.csv: the job has 2 species (A, B): give each observation's in
/// a column \"species\"", "wells.csv:7: unknown species \"C\" (the job's: A, B)",
/// "wells.csv:7: the species is empty", "wells.csv:7: unknown well \"MW-9\"".
/// Each observation's `point` is set (a screened well's x and y, z NaN), and
/// its `species` to the species' name when the job has [[species]].
SitePlaces sitePlaces(const jobs::JobDefinition& definition, Observations& observations);

/// The site job at the job's values, with no outputs of its own.
SiteJob bareSiteJob(const jobs::JobDefinition& definition);

/// Throws the library's JobError (or the job's JobFileError) when the site job
/// at the definition's values is refused.
void checkSiteJob(const jobs::JobDefinition& definition);

/// The values of `site` (its outputs replaced) at `place` and `times`, [species][time].
std::vector<std::vector<double>> valuesAt(SiteJob& site, const SiteWell& place, const std::vector<double>& times);

class SiteModel final : public ConcentrationModel {
 public:
  SiteModel(jobs::JobDefinition definition, std::vector<std::string> keys, const SitePlaces& places);

  bool concentrations(std::span<const double> values, std::span<double> out) override;
  std::string refusal() const override { return refusal_; }

 private:
  jobs::JobDefinition definition_;
  std::vector<std::string> keys_;
  const SitePlaces& places_;
  std::string refusal_;
};

}  // namespace plumex::fit
