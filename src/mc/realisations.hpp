// The realisations of a Monte Carlo run: the drawn values applied to the job
// by key, each derived job checked, before anything is evaluated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/job_definition.hpp"
#include "mc/sampling.hpp"
#include "mc/uncertainty_file.hpp"
#include "plumex/plumex.hpp"

namespace plumex::mc {

/// The bytes of the run's job file (for uncertainty.jobText). Throws tooling::Failure.
std::string readJobFile(const UncertaintyInput& uncertainty);

/// The job of a run: a TOML job from uncertainty.jobText, an input file from
/// its file. Every thread makes its own copy. Throws tooling::Failure.
jobs::JobDefinition loadJob(const UncertaintyInput& uncertainty);

/// How many programs' values that are not parameters samples.csv shows per
/// realisation (RealisationChecks::derivedNames). A site job shows those of
/// its aquifer only, not the decay, patch and level its species and sources
/// have of their own.
std::size_t shownValueCount(const UncertaintyInput& uncertainty, int program, bool site = false);

/// The parser's view of a job: its keys and its unit conversion.
JobUnitsOracle unitsOracle(const jobs::JobDefinition& job);

/// The checks a job must pass to be evaluated: the library's, plumex::validate
/// (the programs' own), no more and no fewer. Returns "" when the job passes,
/// else the failed check's message.
std::string failedCheck(const Job& job);

/// A site job's own checks, those of the library's evaluate(SiteJob) (its
/// species, sources and control planes) and of JobDefinition::siteJob (one
/// retardation): "" when the job passes, else the failed check's message.
std::string failedSiteCheck(const jobs::JobDefinition& job);

/// Refuses (tooling::Failure, status 1) a parameter whose distribution reaches values
/// the job's checks refuse, with the others at the job's values: each end of
/// its support is tried (an open end just inside it, an infinite one as the
/// largest double). Also refuses a parameter that moves the wells, the output
/// times or the grid (a site job: its wells' screens and its control planes
/// too), which stay those of the base job.
void checkSupports(const UncertaintyInput& uncertainty, const jobs::JobDefinition& job);

/// The sampling plan of the file (every parameter a column, in file order).
SamplingPlan samplingPlan(const UncertaintyInput& uncertainty);

/// Every realisation's value of every parameter (column j for parameter j),
/// ratios already multiplied by the value they refer to.
SampleTable realisedValues(const UncertaintyInput& uncertainty, const jobs::JobDefinition& job);

/// Sets row `row` of `values` into `job`.
void applyRow(const UncertaintyInput& uncertainty, const SampleTable& values, std::size_t row,
              jobs::JobDefinition& job);

/// The outcome of checking every realisation's job.
struct RealisationChecks {
  std::vector<std::uint8_t> valid;  // per realisation
  std::uint64_t invalidCount = 0;
  std::vector<std::string> derivedNames;  // the programs' values that are not parameters: "V", "RETARD", ...
  std::vector<double> derived;            // [realisation][name], NaN where the job could not be derived
  std::vector<std::pair<std::uint64_t, std::string>> firstFailures;  // up to five
};

/// Derives and checks every realisation of `job` (read once by loadJob), on
/// `threads` threads, each with a copy of it.
RealisationChecks checkRealisations(const UncertaintyInput& uncertainty, const jobs::JobDefinition& job,
                                    const SampleTable& values, int threads);

/// The one-line refusal of a realisation set with failures.
std::string refusalOf(const UncertaintyInput& uncertainty, const RealisationChecks& checks);

}  // namespace plumex::mc
