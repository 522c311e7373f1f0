#include "gis/job_maps.hpp"

#include <gtest/gtest.h>

namespace plumex::gis {
namespace {

// Results made in memory: two wells at three output times, a grid of 3 x 2 x 1
// nodes at two distribution times.
Results smallResults() {
  Results r;
  r.job.values.XMIN = 0, r.job.values.DX = 10, r.job.values.YMIN = -5, r.job.values.DY = 10;
  r.job.values.WIDTH = 8, r.job.values.Z1 = 1, r.job.values.Z2 = 3;
  r.wells = {{20, 0, 2}, {40, 5, 2}};
  r.wellTimes = {100, 200, 300};
  r.grid = {{0, 10, 20}, {-5, 5}, {2}};
  r.gridTimes = {365, 730};
  Quantity& c = r.quantities.emplace_back();
  c.name = "concentration";
  c.wells = {1.5, 4.25, 3, 0, 0.5, 0.75};  // [well][time]
  c.grid = {9,       3,  1, 8,   2,  0,    // time 365, [y][x]
            123.456, 40, 6, 100, 30, 5};   // time 730
  return r;
}

TEST(JobMaps, TheMapExportHoldsTheResultsPerTimeAndEachWellsPeak) {
  const MapExport m = mapExportOf(smallResults(), "out/SMALL", {{}, {"MW-1"}, false});
  EXPECT_EQ(m.name, "SMALL");
  EXPECT_EQ(m.distributions.plan.x0, 0);
  EXPECT_EQ(m.distributions.plan.y0, -5);
  EXPECT_EQ(m.distributions.plan.nx, 3);
  EXPECT_EQ(m.distributions.plan.ny, 2);
  EXPECT_EQ(m.distributions.times, (std::vector<double>{365, 730}));
  ASSERT_EQ(m.distributions.values.size(), 2u);
  EXPECT_EQ(m.distributions.values[1], (std::vector<double>{123.456, 40, 6, 100, 30, 5}));
  ASSERT_EQ(m.wells.size(), 2u);
  // Named wells keep their names, the others are numbered.
  EXPECT_EQ(m.wells[0].name, "MW-1");
  EXPECT_EQ(m.wells[1].name, "2");
  EXPECT_EQ(m.wells[0].peak, 4.25);
  EXPECT_EQ(m.wells[0].peakTime, 200);
  EXPECT_EQ(m.wells[1].peak, 0.75);
  EXPECT_EQ(m.wells[1].peakTime, 300);
  EXPECT_EQ(m.wells[1].x, 40);
  EXPECT_EQ(m.wells[1].y, 5);
  // No standard given: 1% of the largest value of all times, to two digits.
  EXPECT_EQ(m.standards, (std::vector<double>{1.2}));
}

TEST(JobMaps, StandardsGivenAreKept) {
  const MapExport m = mapExportOf(smallResults(), "SMALL", {{0.5, 2}, {}, true});
  EXPECT_EQ(m.standards, (std::vector<double>{0.5, 2}));
  EXPECT_TRUE(m.northUp);
}

}  // namespace
}  // namespace plumex::gis
