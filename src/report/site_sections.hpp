// The parts of the report of a site job: per species its metrics against its
// standard (or the --standard given) and its wells' curves, then the wells
// (a screened well with its screen) and the control planes with each
// species' peak discharge. The numbers are those `plumex info` states, from
// the same functions (info/site_info.hpp, info/plume_report.hpp).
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

/// <section id="species">: per species its plume and well metrics and its
/// breakthrough curves, each an HTML table.
std::string speciesSection(const Results& results, const SiteDetails& details);

/// <section id="site">: the wells with their places and the control planes
/// with each species' peak discharge and its time.
std::string siteSection(const Results& results, const SiteDetails& details);

}  // namespace plumex::report
