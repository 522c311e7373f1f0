// The parts of the report of a site job besides its findings: the wells (a
// screened well with its screen) and the control planes where they are, and,
// folded, each species' values at the wells, rounded for reading.
#pragma once

#include <string>
#include <vector>

#include "plumex/results.hpp"

namespace plumex::report {

struct SiteDetails {
  std::vector<double> standards;         // --standard: every species against these
  std::vector<double> speciesStandards;  // [quantity]: its own, NaN for none
  std::string dischargeUnit;             // "mg/d"; empty when not known
};

/// <section id="species">: per species its breakthrough curves, a row per
/// output time (its date when the job has a [time] origin), folded.
std::string speciesSection(const Results& results, const SiteDetails& details);

/// <section id="site">: the wells with their places and the control planes
/// with their windows.
std::string siteSection(const Results& results, const SiteDetails& details);

}  // namespace plumex::report
