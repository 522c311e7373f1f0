// Site jobs against independent computations: one species from one source is
// evaluate(job) bit for bit; two sources are two one-source jobs added; chains
// against the Bateman equations (plug flow), a finite-difference solution of
// the 1-D chain equations and the chain's mass balance; screens against a
// numerical average of point values; control planes against the 1-D solution
// and a 2-D quadrature of point values.
#include "plumex/site.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../programs/harness.hpp"
#include "plumex/results.hpp"

namespace plumex {
namespace {

namespace fs = std::filesystem;

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The site job of a program's job: its patch as the one source, its wells,
// output times and grid.
SiteJob siteOf(const Job& job) {
  const ProblemData& p = job.values;
  SiteJob site;
  site.aquifer = job;
  SiteSource source;
  source.width = p.WIDTH, source.bottom = p.Z1, source.top = p.Z2;
  source.levels = {job.program <= 2 ? std::vector<double>{p.CO} : p.HCONC};
  site.sources = {source};
  for (std::int32_t w = 0; w < p.NOBS; ++w) {
    SiteWell well;
    well.name = "w" + std::to_string(w);
    well.at = {p.XOBS[static_cast<std::size_t>(w)], p.YOBS[static_cast<std::size_t>(w)],
               p.ZOBS[static_cast<std::size_t>(w)]};
    site.wells.push_back(well);
  }
  site.times = jobOutputTimes(job);
  site.grid = jobGrid(job);
  if (p.NTIMES > 0) site.gridTimes.assign(p.TIMES.begin(), p.TIMES.begin() + p.NTIMES);
  return site;
}

TEST(SiteJob, OneSpeciesFromOneSourceIsEvaluateOfTheJobBitForBit) {
  struct Example {
    const char* stem;
    int program;
  };
  for (const Example e : {Example{"LANDFILL", 1}, Example{"TANKLEAK", 2}, Example{"LAGOON", 3}, Example{"PLANT", 4}}) {
    SCOPED_TRACE(e.stem);
    const Job job = readJob(fs::path(PLUMEX_SOURCE_DIR) / "examples" / (std::string(e.stem) + ".INP"), e.program);
    const Results expected = evaluate(job);
    const Results site = evaluate(siteOf(job));
    ASSERT_EQ(site.quantities.size(), 1u);
    EXPECT_EQ(site.quantities[0].name, "concentration");
    EXPECT_TRUE(sameBits(site.quantities[0].wells, expected.quantity("concentration").wells));
    EXPECT_TRUE(sameBits(site.quantities[0].grid, expected.quantity("concentration").grid));
    EXPECT_EQ(site.wellTimes, expected.wellTimes);
  }
}

// A job of program 1 or 3 by hand: a partially penetrating patch in a 20 m aquifer.
Job handJob(int program) {
  Job job;
  job.program = program;
  ProblemData& p = job.values;
  p.V = 0.5, p.ALPHAL = 5, p.ALPHATH = 0.5, p.ALPHATV = 0.05, p.DSTAR = 1e-4;
  p.THICK = 20, p.DECAY = 0, p.RETARD = 1.5, p.NGAUSS = 256, p.NTERMS = 200;
  p.WIDTH = 10, p.Z1 = 12, p.Z2 = 18, p.CO = 1;
  if (program >= 3) p.NHIST = 3, p.HTIME = {0, 200, 400}, p.HCONC = {2, 5, 1};
  return job;
}

TEST(SiteJob, TwoSourcesAreTheSumOfTwoOneSourceJobsWithShiftedCoordinates) {
  for (const int program : {1, 3}) {
    SCOPED_TRACE(program);
    SiteJob site;
    site.aquifer = handJob(program);
    const auto levels = [&](double scale) {
      return program == 1 ? std::vector<std::vector<double>>{{scale}}
                          : std::vector<std::vector<double>>{{2 * scale, 5 * scale, scale}};
    };
    SiteSource a, b;
    a.x = 0, a.y = 0, a.width = 10, a.bottom = 12, a.top = 18, a.levels = levels(1);
    b.x = 40, b.y = -15, b.width = 6, b.bottom = 4, b.top = 9, b.levels = levels(3);
    site.sources = {a, b};
    for (const Point at : {Point{60, 3, 15}, Point{20, -10, 6}, Point{150, -12, 7.5}}) {
      SiteWell w;
      w.at = at;
      site.wells.push_back(w);
    }
    site.times = {150, 500, 900};
    site.grid = {{10, 45, 90}, {-20, 0, 5}, {2, 14}};
    site.gridTimes = {300, 700};
    const Results r = evaluate(site);

    std::vector<double> wells(site.wells.size() * site.times.size(), 0.0), grid(2 * 18, 0.0);
    bool first = true;
    for (const SiteSource& s : site.sources) {
      Job one = site.aquifer;
      one.values.WIDTH = s.width, one.values.Z1 = s.bottom, one.values.Z2 = s.top;
      if (program == 1)
        one.values.CO = s.levels[0][0];
      else
        one.values.HCONC = s.levels[0];
      for (std::size_t w = 0; w < site.wells.size(); ++w) {
        const Point at = site.wells[w].at;
        if (at.x - s.x < 0) continue;
        const std::vector<double> c = breakthrough(one, std::vector<Point>{{at.x - s.x, at.y - s.y, at.z}}, site.times);
        for (std::size_t t = 0; t < c.size(); ++t) wells[w * 3 + t] = first ? c[t] : wells[w * 3 + t] + c[t];
      }
      for (std::size_t t = 0; t < 2; ++t) {
        for (std::size_t n = 0; n < 18; ++n) {
          const double x = site.grid.x[n % 3], y = site.grid.y[n / 3 % 3], z = site.grid.z[n / 9];
          if (x - s.x < 0) continue;
          const double c =
              distribution(one, GridAxes{{x - s.x}, {y - s.y}, {z}}, std::vector<double>{site.gridTimes[t]})[0];
          grid[t * 18 + n] = first ? c : grid[t * 18 + n] + c;
        }
      }
      first = false;
    }
    EXPECT_TRUE(sameBits(r.quantities[0].wells, wells));
    EXPECT_TRUE(sameBits(r.quantities[0].grid, grid));
  }
}

TEST(SiteJob, ScreensAndPlanesOfTwoSourcesAreEachSourceAloneInItsOwnCoordinatesAdded) {
  SiteJob site;
  site.aquifer = handJob(3);
  SiteSource a, b;
  a.x = 0, a.y = 0, a.width = 10, a.bottom = 12, a.top = 18, a.levels = {{2, 5, 1}};
  b.x = 40, b.y = -15, b.width = 6, b.bottom = 4, b.top = 9, b.levels = {{6, 15, 3}};
  site.sources = {a, b};
  for (const Point at : {Point{60, 3, 0}, Point{20, -10, 0}}) {
    SiteWell w;
    w.at = at, w.screen = Screen{5, 14};
    site.wells.push_back(w);
  }
  ControlPlane plane;
  plane.window = {.x = 80, .yFrom = -30, .yTo = 10, .zFrom = 2, .zTo = 16};
  site.planes = {plane};
  site.times = {150, 500, 900};
  site.porosity = 0.3;
  const Results r = evaluate(site);

  std::vector<double> wells(6, 0.0), discharge(3, 0.0);
  for (std::size_t k = 0; k < 2; ++k) {
    SiteJob alone = site;
    SiteSource s = site.sources[k];
    s.x = 0, s.y = 0;
    alone.sources = {s};
    alone.wells.clear();
    std::vector<std::size_t> kept;
    for (std::size_t w = 0; w < site.wells.size(); ++w) {
      SiteWell moved = site.wells[w];
      moved.at.x -= site.sources[k].x, moved.at.y -= site.sources[k].y;
      if (moved.at.x >= 0) alone.wells.push_back(moved), kept.push_back(w);
    }
    alone.planes[0].window.x -= site.sources[k].x;
    alone.planes[0].window.yFrom -= site.sources[k].y, alone.planes[0].window.yTo -= site.sources[k].y;
    const Results one = evaluate(alone);
    for (std::size_t q = 0; q < kept.size(); ++q) {
      for (std::size_t t = 0; t < 3; ++t) wells[kept[q] * 3 + t] += one.quantities[0].wells[q * 3 + t];
    }
    for (std::size_t t = 0; t < 3; ++t) discharge[t] += one.quantities[0].discharge[t];
  }
  EXPECT_TRUE(sameBits(r.quantities[0].wells, wells));
  for (std::size_t t = 0; t < 3; ++t) EXPECT_NEAR(r.quantities[0].discharge[t], discharge[t], 1e-14 * discharge[t]);
}

// A chain in one dimension: a patch through the whole thickness and far wider
// than the plume, so that at y = 0 the solution is the 1-D one; R = 2.
struct ChainCase {
  const char* what;
  std::vector<Species> species;
  std::vector<double> levels;  // at the source, per species
  double change = 0;           // > 0: the levels become `after` then (program 4)
  std::vector<double> after;
  std::vector<double> levelsAt(double t) const { return change > 0 && t >= change ? after : levels; }
};

Species species(const char* name, double k, const char* parent, double yield) {
  Species s;
  s.name = name, s.decay = k, s.parent = parent, s.yield = yield;
  return s;
}

ChainCase fourSpecies() {
  return {"four in a row",
          {species("PCE", 0.004, "", 1), species("TCE", 0.0025, "PCE", 0.79), species("DCE", 0.0015, "TCE", 0.74),
           species("VC", 0.001, "DCE", 0.64)},
          {1.0, 0.2, 0.0, 0.05}};
}

// Two daughters of one parent, one of them with a daughter of its own, the
// parent listed after its first daughter; a species of rate 0 ends it.
ChainCase branching() {
  return {"branching",
          {species("B", 0.003, "A", 0.5), species("A", 0.002, "", 1), species("C", 0.001, "A", 0.3),
           species("D", 0.0, "B", 0.9)},
          {0.1, 1.0, 0.0, 0.0}};
}

// Two species whose levels step down at t = 200 (program 4's history).
ChainCase twoSpeciesStepping() {
  return {"two, stepping", {species("P", 0.003, "", 1), species("D", 0.001, "P", 0.8)}, {1.0, 0.1}, 200, {0.3, 0.4}};
}

constexpr double V = 0.5, RETARD = 2;

SiteJob chainSite(const ChainCase& chain, double alphaL, std::vector<double> xs, std::vector<double> times) {
  SiteJob site;
  ProblemData& p = site.aquifer.values;
  site.aquifer.program = chain.change > 0 ? 4 : 1;
  if (chain.change > 0) p.NHIST = 2, p.HTIME = {0, chain.change}, p.HCONC = {1, 1};
  p.V = V, p.ALPHAL = alphaL, p.ALPHATH = 1e-3, p.ALPHATV = 1e-3, p.DSTAR = 0;
  p.THICK = 10, p.RETARD = RETARD, p.NGAUSS = 256, p.NTERMS = 1;
  p.WIDTH = 1, p.Z1 = 0, p.Z2 = 10, p.CO = 1;
  site.species = chain.species;
  SiteSource source;
  source.width = 1e7, source.bottom = 0, source.top = 10;
  for (std::size_t i = 0; i < chain.levels.size(); ++i) {
    source.levels.push_back(chain.change > 0 ? std::vector<double>{chain.levels[i], chain.after[i]}
                                             : std::vector<double>{chain.levels[i]});
  }
  site.sources = {source};
  for (const double x : xs) {
    SiteWell w;
    w.at = {x, 0, 5};
    site.wells.push_back(w);
  }
  site.times = std::move(times);
  return site;
}

// The Bateman solution of a linear chain after time tau from the levels c0:
// c_n = sum_i c0_i (prod_{j=i}^{n-1} y_{j+1} k_j) sum_{j=i}^{n} exp(-k_j tau) / prod_{l=i..n, l!=j} (k_l - k_j).
std::vector<double> bateman(const ChainCase& chain, double tau) {
  const std::size_t n = chain.species.size();
  std::vector<double> c(n, 0.0);
  for (std::size_t m = 0; m < n; ++m) {
    for (std::size_t i = 0; i <= m; ++i) {
      double front = chain.levels[i];
      for (std::size_t j = i; j < m; ++j) front *= chain.species[j + 1].yield * chain.species[j].decay;
      double sum = 0;
      for (std::size_t j = i; j <= m; ++j) {
        double denominator = 1;
        for (std::size_t l = i; l <= m; ++l) {
          if (l != j) denominator *= chain.species[l].decay - chain.species[j].decay;
        }
        sum += std::exp(-chain.species[j].decay * tau) / denominator;
      }
      c[m] += front * sum;
    }
  }
  return c;
}

TEST(SiteChain, PlugFlowLimitIsTheBatemanSolutionAtTheTravelTime) {
  // Far behind the front the 1-D solution is steady, and its dispersive
  // departure from plug flow grows as alphaL (by (alphaL/x)(k tau)^2 to first
  // order): alphaL and 2 alphaL extrapolate it away, to O(alphaL^2).
  const ChainCase chain = fourSpecies();
  const double x = 100, tau = x * RETARD / V, t = 3 * tau;
  const Results fine = evaluate(chainSite(chain, 0.1, {x}, {t}));
  const Results coarse = evaluate(chainSite(chain, 0.2, {x}, {t}));
  const std::vector<double> expected = bateman(chain, tau);
  for (std::size_t i = 0; i < chain.species.size(); ++i) {
    SCOPED_TRACE(chain.species[i].name);
    const double c1 = fine.quantities[i].wells[0], c2 = coarse.quantities[i].wells[0];
    EXPECT_NEAR(c1, expected[i], 5e-3 * expected[i]);
    EXPECT_NEAR(2 * c1 - c2, expected[i], 2e-5 * expected[i]);
  }
}

// The 1-D chain equations R dc_i/dt = D c_i'' - V c_i' - R k_i c_i + R y_i k_p c_p
// on [0, length] with c_i(0, t) = level_i and c_i' = 0 at the far end, by
// Crank-Nicolson on a uniform grid (central differences), the parent at the
// new time known before its daughter. Returns c_i(x, t) for each species.
std::vector<double> chainByDifferences(const ChainCase& chain, double alphaL, double x, double t, double dx,
                                       double dt) {
  const double D = V * alphaL / RETARD, v = V / RETARD, length = 1000;
  const std::size_t nodes = static_cast<std::size_t>(std::lround(length / dx)) + 1, ns = chain.species.size();
  std::vector<std::vector<double>> c(ns, std::vector<double>(nodes, 0.0));
  std::vector<std::size_t> parent(ns, ns);
  for (std::size_t i = 0; i < ns; ++i) {
    for (std::size_t j = 0; j < ns; ++j) {
      if (chain.species[j].name == chain.species[i].parent) parent[i] = j;
    }
  }
  std::vector<std::size_t> order;  // parents first
  while (order.size() < ns) {
    for (std::size_t i = 0; i < ns; ++i) {
      const bool ready = parent[i] == ns || std::find(order.begin(), order.end(), parent[i]) != order.end();
      if (ready && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    }
  }
  const double lower = D / (dx * dx) + v / (2 * dx), upper = D / (dx * dx) - v / (2 * dx);
  const std::size_t steps = static_cast<std::size_t>(std::lround(t / dt));
  std::vector<double> a(nodes), b(nodes), cc(nodes), rhs(nodes);
  for (std::size_t step = 0; step < steps; ++step) {
    // A level holds over the whole step, old time and new: the source is on
    // from t = 0, and a change falls between steps.
    const std::vector<double> level = chain.levelsAt((static_cast<double>(step) + 0.5) * dt);
    for (std::size_t i = 0; i < ns; ++i) c[i][0] = level[i];
    std::vector<std::vector<double>> next = c;
    for (const std::size_t i : order) {
      const double k = chain.species[i].decay, diag = -2 * D / (dx * dx) - k;
      for (std::size_t m = 1; m < nodes; ++m) {
        const double left = c[i][m - 1], right = m + 1 < nodes ? c[i][m + 1] : c[i][m - 1];
        double explicitPart = c[i][m] + 0.5 * dt * (lower * left + diag * c[i][m] + upper * right);
        if (parent[i] < ns) {
          const double kp = chain.species[parent[i]].decay;
          explicitPart += 0.5 * dt * chain.species[i].yield * kp * (c[parent[i]][m] + next[parent[i]][m]);
        }
        a[m] = -0.5 * dt * lower, b[m] = 1 - 0.5 * dt * diag, cc[m] = -0.5 * dt * upper, rhs[m] = explicitPart;
        if (m + 1 == nodes) a[m] += cc[m], cc[m] = 0;  // the mirror node of the zero gradient
      }
      rhs[1] -= a[1] * level[i];
      for (std::size_t m = 2; m < nodes; ++m) {  // Thomas algorithm
        const double f = a[m] / b[m - 1];
        b[m] -= f * cc[m - 1], rhs[m] -= f * rhs[m - 1];
      }
      next[i][0] = level[i];
      next[i][nodes - 1] = rhs[nodes - 1] / b[nodes - 1];
      for (std::size_t m = nodes - 2; m >= 1; --m) next[i][m] = (rhs[m] - cc[m] * next[i][m + 1]) / b[m];
    }
    c = std::move(next);
  }
  std::vector<double> out(ns);
  const std::size_t at = static_cast<std::size_t>(std::lround(x / dx));
  for (std::size_t i = 0; i < ns; ++i) out[i] = c[i][at];
  return out;
}

TEST(SiteChain, MatchesAFiniteDifferenceSolutionAtModerateDispersion) {
  // Second order in dx and dt: halving both quarters the error, so
  // |fine - coarse| / 3 estimates the fine solution's own error.
  for (const ChainCase& chain : {fourSpecies(), branching(), twoSpeciesStepping()}) {
    const double alphaL = 5, x = 100, t = 600;
    const std::vector<double> coarse = chainByDifferences(chain, alphaL, x, t, 1.0, 1.0);
    const std::vector<double> fine = chainByDifferences(chain, alphaL, x, t, 0.5, 0.5);
    const Results r = evaluate(chainSite(chain, alphaL, {x}, {t}));
    for (std::size_t i = 0; i < chain.species.size(); ++i) {
      SCOPED_TRACE(std::string(chain.what) + ": " + chain.species[i].name);
      const double ownError = std::fabs(fine[i] - coarse[i]) / 3, extrapolated = fine[i] + (fine[i] - coarse[i]) / 3;
      EXPECT_LT(ownError, 1e-4 * fine[i]);
      EXPECT_NEAR(r.quantities[i].wells[0], fine[i], 2 * ownError);
      // Extrapolated, the differences' error falls far below their own estimate.
      EXPECT_NEAR(r.quantities[i].wells[0], extrapolated, 0.02 * ownError);
    }
  }
}

// Gauss-Legendre nodes and weights of 16 points on [-1, 1] (Golub-Welsch by Newton on P16).
struct Rule16 {
  double x[16], w[16];
  Rule16() {
    for (int i = 0; i < 16; ++i) {
      double z = std::cos(M_PI * (i + 0.75) / 16.5), dp = 0;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1, p1 = z;
        for (int n = 2; n <= 16; ++n) {
          const double p2 = ((2 * n - 1) * z * p1 - (n - 1) * p0) / n;
          p0 = p1, p1 = p2;
        }
        dp = 16 * (z * p1 - p0) / (z * z - 1);
        const double step = p1 / dp;
        z -= step;
        if (std::fabs(step) < 1e-16) break;
      }
      x[i] = z, w[i] = 2 / ((1 - z * z) * dp * dp);
    }
  }
};

// Nodes and weights of the 16-point rule on each panel [edges[k], edges[k+1]].
void panelRule(const std::vector<double>& edges, std::vector<double>& nodes, std::vector<double>& weights) {
  static const Rule16 rule;
  for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
    const double mid = 0.5 * (edges[k] + edges[k + 1]), half = 0.5 * (edges[k + 1] - edges[k]);
    for (int i = 0; i < 16; ++i) nodes.push_back(mid + half * rule.x[i]), weights.push_back(half * rule.w[i]);
  }
}

TEST(SiteChain, MassOfEverySpeciesBalancesItsInflowDecayAndFormation) {
  // On x >= a (a = 2 m): d/dt M_i = V' c_i(a) - D' dc_i/dx(a) - k_i M_i + y_i k_p M_p,
  // V' = V/R, D' = V alphaL / R, M_i = integral of c_i over x >= a. Integrated
  // over [0, T] by quadrature in time, space and a 5-point derivative; the
  // time quadrature's error dominates (twice the panels made it 4x smaller):
  // about 7e-8 of a species' mass here, so 2e-7 leaves a fault no room.
  const ChainCase chain = fourSpecies();
  const double alphaL = 5, a = 2, h = 0.05, T = 600, v = V / RETARD, D = V * alphaL / RETARD;
  std::vector<double> xs, wx, ts, wt;
  panelRule({2, 4, 8, 16, 32, 64, 128, 256, 512}, xs, wx);
  panelRule({0, 2.5, 5, 10, 20, 40, 60, 100, 150, 225, 300, 450, T}, ts, wt);
  ts.push_back(T);
  for (const double dx : {-2 * h, -h, 0.0, h, 2 * h}) xs.push_back(a + dx);
  const Results r = evaluate(chainSite(chain, alphaL, xs, ts));
  const std::size_t nx = wx.size(), nt = ts.size(), ns = chain.species.size();
  const auto c = [&](std::size_t i, std::size_t x, std::size_t t) { return r.quantities[i].wells[x * nt + t]; };
  const auto mass = [&](std::size_t i, std::size_t t) {
    double m = 0;
    for (std::size_t x = 0; x < nx; ++x) m += wx[x] * c(i, x, t);
    return m;
  };
  double chainMass = 0, chainBudget = 0;
  for (std::size_t i = 0; i < ns; ++i) {
    SCOPED_TRACE(chain.species[i].name);
    std::size_t p = ns;
    for (std::size_t j = 0; j < ns; ++j)
      if (chain.species[j].name == chain.species[i].parent) p = j;
    double budget = 0, inflow = 0;
    for (std::size_t t = 0; t + 1 < nt; ++t) {
      const double slope = (c(i, nx + 0, t) - 8 * c(i, nx + 1, t) + 8 * c(i, nx + 3, t) - c(i, nx + 4, t)) / (12 * h);
      const double in = v * c(i, nx + 2, t) - D * slope;
      double rate = in - chain.species[i].decay * mass(i, t);
      if (p < ns) rate += chain.species[i].yield * chain.species[p].decay * mass(p, t);
      budget += wt[t] * rate, inflow += wt[t] * in;
    }
    EXPECT_NEAR(mass(i, nt - 1), budget, 2e-7 * mass(i, nt - 1));
    EXPECT_GT(std::fabs(inflow), 0.0);
    chainMass += mass(i, nt - 1), chainBudget += budget;
  }
  EXPECT_NEAR(chainMass, chainBudget, 2e-7 * chainMass);
}

// The one-source site of a program's job by hand, with a decaying source for
// program 2 and a first-order decay.
SiteJob oneSource(int program) {
  Job job = handJob(program);
  job.values.DECAY = 0.002;
  if (program == 2) job.values.SRCDECAY = 0.001;
  SiteJob site = siteOf(job);
  site.times = {300, 800};
  return site;
}

// Adaptive Simpson of f over [a, b] to an absolute tolerance (Richardson's
// correction added on each accepted panel).
double adaptiveSimpson(const std::function<double(double)>& f, double a, double b, double tolerance) {
  const std::function<double(double, double, double, double, double, double, int)> step =
      [&](double lo, double hi, double flo, double fmid, double fhi, double whole, int depth) {
        const double mid = 0.5 * (lo + hi), l = 0.5 * (lo + mid), r = 0.5 * (mid + hi);
        const double fl = f(l), fr = f(r);
        const double left = (mid - lo) / 6 * (flo + 4 * fl + fmid), right = (hi - mid) / 6 * (fmid + 4 * fr + fhi);
        const double diff = left + right - whole;
        if (depth > 40 || std::fabs(diff) <= 15 * tolerance) return left + right + diff / 15;
        return step(lo, mid, flo, fl, fmid, left, depth + 1) + step(mid, hi, fmid, fr, fhi, right, depth + 1);
      };
  const double fa = f(a), fm = f(0.5 * (a + b)), fb = f(b);
  return step(a, b, fa, fm, fb, (b - a) / 6 * (fa + 4 * fm + fb), 0);
}

TEST(SiteScreen, IsTheMeanOfPointValuesOverTheScreen) {
  for (const int program : {1, 2, 3}) {
    SCOPED_TRACE(program);
    SiteJob site = oneSource(program);
    site.aquifer.values.NTERMS = 60;  // both sides sum the same terms
    SiteWell well;
    well.at = {60, 4, 0};
    well.screen = Screen{5, 14};  // through the patch's bottom at 12 m
    site.wells = {well};
    const Results r = evaluate(site);
    Workspace workspace(EvaluationOptions{.threads = 1});
    for (std::size_t t = 0; t < site.times.size(); ++t) {
      const std::vector<double> at{site.times[t]};
      const auto point = [&](double z) {
        double c = 0;
        const Point p{60, 4, z};
        breakthrough(site.aquifer, std::span(&p, 1), at, workspace, std::span(&c, 1));
        return c;
      };
      const double mean = adaptiveSimpson(point, 5, 14, 1e-12) / 9;
      EXPECT_NEAR(r.quantities[0].wells[t], mean, 1e-10 * mean);
    }
    ASSERT_EQ(r.screens.size(), 1u);
    EXPECT_EQ(r.screens[0].top, 14);
  }
}

// The 1-D solution with first-order decay for a level 1 from t = 0 at x = 0
// (the textbook closed form), in the retarded velocity and dispersion.
double oneDimensional(const ProblemData& p, double x, double t) {
  const double v = p.V / p.RETARD, D = (p.V * p.ALPHAL + p.DSTAR) / p.RETARD, u = std::sqrt(v * v + 4 * p.DECAY * D);
  return 0.5 * (std::exp(x * (v - u) / (2 * D)) * std::erfc((x - u * t) / (2 * std::sqrt(D * t))) +
                std::exp(x * (v + u) / (2 * D)) * std::erfc((x + u * t) / (2 * std::sqrt(D * t))));
}

TEST(SitePlane, DischargeAcrossTheWholePlaneIsFluxTimesPatchAreaTimesTheOneDimensionalSolution) {
  SiteJob site = oneSource(1);
  site.porosity = 0.3;
  site.massPerConcentrationVolume = 1000;
  ControlPlane plane;
  plane.window = {.x = 80, .yFrom = -INFINITY, .yTo = INFINITY, .zFrom = 0, .zTo = 20};
  site.planes = {plane};
  const Results r = evaluate(site);
  const ProblemData& p = site.aquifer.values;
  for (std::size_t t = 0; t < site.times.size(); ++t) {
    const double expected = 0.3 * p.V * 1000 * p.WIDTH * (p.Z2 - p.Z1) * oneDimensional(p, 80, site.times[t]);
    EXPECT_NEAR(r.quantities[0].discharge[t], expected, 1e-12 * expected);
    EXPECT_TRUE(std::isnan(r.quantities[0].planeMean[t]));
  }
}

TEST(SitePlane, HalfPlanesAddUpToTheWholePlaneAndTheSourcePlaneHoldsThePatch) {
  SiteJob site = oneSource(2);
  ControlPlane left, right, whole, source;
  left.window = {.x = 70, .yFrom = -INFINITY, .yTo = 6, .zFrom = 3, .zTo = 15};
  right.window = {.x = 70, .yFrom = 6, .yTo = INFINITY, .zFrom = 3, .zTo = 15};
  whole.window = {.x = 70, .yFrom = -INFINITY, .yTo = INFINITY, .zFrom = 3, .zTo = 15};
  source.window = {
      .x = 0, .yFrom = -2, .yTo = 40, .zFrom = 0, .zTo = 15};  // holds y in [-2, 5], z in [12, 15] of the patch
  site.planes = {left, right, whole, source};
  SiteWell inside;
  inside.at = {0, 1, 0}, inside.screen = Screen{10, 16};  // 4 m of its 6 in the patch
  site.wells = {inside};
  const Results r = evaluate(site);
  const Quantity& c = r.quantities[0];
  const double q = site.porosity * site.aquifer.values.V;
  for (std::size_t t = 0; t < site.times.size(); ++t) {
    const double level = std::exp(-site.aquifer.values.SRCDECAY * site.times[t]);
    EXPECT_NEAR(c.discharge[r.planeIndex(0, t)] + c.discharge[r.planeIndex(1, t)], c.discharge[r.planeIndex(2, t)],
                1e-13 * c.discharge[r.planeIndex(2, t)]);
    EXPECT_NEAR(c.discharge[r.planeIndex(3, t)], q * 7 * 3 * level, 1e-15);
    EXPECT_NEAR(c.wells[t], 4.0 / 6.0 * level, 1e-15);
  }
}

TEST(SitePlane, DischargeAcrossAWindowIsTheQuadratureOfPointValues) {
  SiteJob site = oneSource(3);
  site.porosity = 0.25;
  ControlPlane plane;
  plane.window = {.x = 80, .yFrom = -8, .yTo = 12, .zFrom = 6, .zTo = 16};
  site.planes = {plane};
  const Results r = evaluate(site);
  // Gauss-Legendre panels in y and z over point values; twice the panels
  // show the quadrature's own error.
  const auto integral = [&](int panels) {
    std::vector<double> edgesY, edgesZ, ys, wy, zs, wz;
    for (int k = 0; k <= panels; ++k) edgesY.push_back(-8 + 20.0 * k / panels), edgesZ.push_back(6 + 10.0 * k / panels);
    panelRule(edgesY, ys, wy);
    panelRule(edgesZ, zs, wz);
    std::vector<Point> points;
    for (const double z : zs)
      for (const double y : ys) points.push_back({80, y, z});
    const std::vector<double> c = breakthrough(site.aquifer, points, site.times);
    std::vector<double> sums(site.times.size(), 0.0);
    for (std::size_t k = 0; k < zs.size(); ++k) {
      for (std::size_t j = 0; j < ys.size(); ++j) {
        for (std::size_t t = 0; t < sums.size(); ++t)
          sums[t] += wz[k] * wy[j] * c[(k * ys.size() + j) * sums.size() + t];
      }
    }
    return sums;
  };
  const std::vector<double> coarse = integral(4), fine = integral(8);
  for (std::size_t t = 0; t < site.times.size(); ++t) {
    EXPECT_NEAR(fine[t], coarse[t], 1e-11 * fine[t]);
    const double flux = 0.25 * site.aquifer.values.V;
    EXPECT_NEAR(r.quantities[0].discharge[t], flux * fine[t], 1e-9 * flux * fine[t]);
    EXPECT_NEAR(r.quantities[0].planeMean[t], fine[t] / 200, 1e-9 * fine[t] / 200);
  }
}

TEST(SiteJob, RefusesWhatItCannotSolveWithOneLineNamingTheValue) {
  struct Case {
    const char* what;
    std::function<void(SiteJob&)> change;
    const char* check;
    const char* message;
  };
  const Case cases[] = {
      {"retardation", [](SiteJob& s) { s.species[1].retardation = 3; }, "species",
       "species TCE has another retardation than PCE: the species are solved as one chain only when all move at one "
       "speed"},
      {"parent", [](SiteJob& s) { s.species[1].parent = "DCE"; }, "species",
       "species TCE: parent DCE is not a species of the job"},
      {"loop", [](SiteJob& s) { s.species[0].parent = "TCE"; }, "species",
       "species PCE is its own ancestor: the parents form a loop"},
      {"rate", [](SiteJob& s) { s.species[1].decay = s.species[0].decay; }, "species",
       "species TCE decays at the rate of its ancestor PCE: a chain needs a distinct rate for each species along it"},
      {"yield", [](SiteJob& s) { s.species[1].yield = NAN; }, "species",
       "species TCE: yield must be a finite number >= 0"},
      {"levels", [](SiteJob& s) { s.sources[0].levels.pop_back(); }, "levels",
       "sources[0] (dry cleaner) has levels of 1 species, the job has 2"},
      {"patch", [](SiteJob& s) { s.sources[0].top = 25; }, "Z2", "sources[0] (dry cleaner): Z2 must be <= thick"},
      {"screen",
       [](SiteJob& s) {
         s.wells[0].screen = Screen{8, 3};
       },
       "screen", "wells[0]: the screen must have 0 <= bottom < top <= THICK"},
      {"plane", [](SiteJob& s) { s.planes[0].window.zTo = 30; }, "planes",
       "planes[0]: z must have 0 <= from < to <= THICK"},
      {"name", [](SiteJob& s) { s.species[1].name = "vinyl chloride"; }, "species",
       "species vinyl chloride: a name holds no blank or slash (it names the results' variables)"},
      {"no source", [](SiteJob& s) { s.sources.clear(); }, "sources", "a site job needs at least one source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SiteJob site = oneSource(1);
    site.sources[0].name = "dry cleaner";
    Species pce, tce;
    pce.name = "PCE", pce.decay = 0.002;
    tce.name = "TCE", tce.decay = 0.001, tce.parent = "PCE";
    site.species = {pce, tce};
    site.sources[0].levels = {{1.0}, {0.0}};
    ControlPlane plane;
    plane.window = {.x = 50, .yFrom = -5, .yTo = 5, .zFrom = 0, .zTo = 10};
    site.planes = {plane};
    SiteWell well;
    well.at = {50, 0, 0};
    well.screen = Screen{3, 8};
    site.wells = {well};
    ASSERT_NO_THROW(evaluate(site));
    c.change(site);
    try {
      evaluate(site);
      ADD_FAILURE() << "not refused";
    } catch (const JobError& e) {
      EXPECT_EQ(e.check(), c.check);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(SiteJob, ResultsFileCarriesSpeciesScreensAndPlanes) {
  SiteJob site = oneSource(1);
  Species pce, tce;
  pce.name = "PCE", pce.decay = 0.002;
  tce.name = "TCE", tce.decay = 0.001, tce.parent = "PCE", tce.yield = 0.79;
  site.species = {pce, tce};
  site.sources[0].levels = {{1.0}, {0.1}};
  SiteWell point, screened;
  point.name = "MW-1", point.at = {60, 0, 15};
  screened.name = "SW-1", screened.at = {90, 5, 0}, screened.screen = Screen{4, 10};
  site.wells = {point, screened};
  ControlPlane line, stream;
  line.name = "property line", line.window = {.x = 50, .yFrom = -20, .yTo = 20, .zFrom = 0, .zTo = 20};
  stream.name = "stream", stream.window = {.x = 120, .yFrom = -INFINITY, .yTo = INFINITY, .zFrom = 5, .zTo = 20};
  site.planes = {line, stream};
  site.grid = {{30, 60}, {0, 10}, {14}};
  site.gridTimes = {500};
  const Results r = evaluate(site);
  test::ScratchDir dir;
  const fs::path file = dir.work() / "SITE.nc";
  writeResultsFile(r, file);
  const Results back = readResultsFile(file);
  ASSERT_EQ(back.quantities.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.quantities[i].name, r.quantities[i].name);
    EXPECT_TRUE(sameBits(back.quantities[i].wells, r.quantities[i].wells));
    EXPECT_TRUE(sameBits(back.quantities[i].grid, r.quantities[i].grid));
    EXPECT_TRUE(sameBits(back.quantities[i].discharge, r.quantities[i].discharge));
    EXPECT_TRUE(sameBits(back.quantities[i].planeMean, r.quantities[i].planeMean));
  }
  EXPECT_EQ(back.labels.wellNames, (std::vector<std::string>{"MW-1", "SW-1"}));
  ASSERT_EQ(back.screens.size(), 2u);
  EXPECT_TRUE(std::isnan(back.screens[0].bottom));
  EXPECT_EQ(back.screens[1].bottom, 4);
  EXPECT_EQ(back.screens[1].top, 10);
  EXPECT_EQ(back.planeNames, (std::vector<std::string>{"property line", "stream"}));
  EXPECT_EQ(back.planes[1].yFrom, -INFINITY);
  EXPECT_EQ(back.planes[1].zFrom, 5);
  EXPECT_EQ(back.planeTimes, site.times);
}

}  // namespace
}  // namespace plumex
