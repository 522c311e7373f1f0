// A site job made ready for evaluation: its checks, its chain, and per source
// the single-species problems (one per distinct decay rate) with the weights
// that combine their unit responses into each species' concentration.
#pragma once

#include <cstddef>
#include <vector>

#include "api/chain.hpp"
#include "plumex/site.hpp"

namespace plumex::detail {

struct SourcePlan {
  double x = 0, y = 0;        // the patch's plane and centre line
  std::vector<Job> unitJobs;  // per rate: a unit level starting at time 0
  /// True for programs 1 and 2 (one level from time 0: c = U w); otherwise the
  /// history's steps, each adding U(t - start) w from its start on.
  bool direct = true;
  std::vector<double> stepStart;  // per step (one, 0, when direct)
  std::vector<double> weights;    // [step][species][rate]
};

struct SitePlan {
  Chain chain;
  std::size_t species = 0;
  std::vector<std::string> names;  // per species
  std::vector<SourcePlan> sources;
  double flux = 0;  // porosity V massPerConcentrationVolume
};

/// Checks the site job and makes its plan. Throws JobError: the aquifer's
/// transport values as validate() has them, each source's patch and levels as
/// the job's program checks them ("sources[1] (laundry), species TCE: Z2 must
/// be <= THICK"; check as the program's), the chain (makeChain), the wells as
/// observation points, screens, planes, times and the grid.
SitePlan makeSitePlan(const SiteJob& site);

}  // namespace plumex::detail

namespace plumex::detail {
/// The grid's values of every species, [species][time][z][y][x], into `out`
/// (sized); nodes upstream of every source's plane are left as they are (0).
void siteGrid(const SiteJob& site, const SitePlan& plan, Workspace& ws, std::vector<std::vector<double>>& out);
}  // namespace plumex::detail
