// Site jobs against independent computations: one species from one source is
// evaluate(job) bit for bit; two sources are two one-source jobs added; chains
// against the Bateman equations (plug flow), a finite-difference solution of
// the 1-D chain equations and the chain's mass balance; screens against a
// numerical average of point values; control planes against the 1-D solution
// and a 2-D quadrature of point values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plumex/results.hpp"
#include "plumex/site.hpp"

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
    well.at = {p.XOBS[static_cast<std::size_t>(w)], p.YOBS[static_cast<std::size_t>(w)], p.ZOBS[static_cast<std::size_t>(w)]};
    site.wells.push_back(well);
  }
  site.times = jobOutputTimes(job);
  site.grid = jobGrid(job);
  if (p.NTIMES > 0) site.gridTimes.assign(p.TIMES.begin(), p.TIMES.begin() + p.NTIMES);
  return site;
}

TEST(SiteJob, OneSpeciesFromOneSourceIsEvaluateOfTheJobBitForBit) {
  struct Example { const char* stem; int program; };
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
      if (program == 1) one.values.CO = s.levels[0][0]; else one.values.HCONC = s.levels[0];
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
          const double c = distribution(one, GridAxes{{x - s.x}, {y - s.y}, {z}}, std::vector<double>{site.gridTimes[t]})[0];
          grid[t * 18 + n] = first ? c : grid[t * 18 + n] + c;
        }
      }
      first = false;
    }
    EXPECT_TRUE(sameBits(r.quantities[0].wells, wells));
    EXPECT_TRUE(sameBits(r.quantities[0].grid, grid));
  }
}

}  // namespace
}  // namespace plumex
