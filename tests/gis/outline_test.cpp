/*
 * Checks that plumeOutline turns a plan grid of node values into polygons around the nodes above a
 * standard. Smooth humps stand in for plumes. The area is compared with the cells above, then with
 * the exact area of an elliptic level line, and a grid with no node strictly above the standard
 * must give a null outline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gis/plume_outlines.hpp"

namespace plumex::gis {
namespace {

struct Hump {
  double xc, yc, sx, sy;  // centre and widths of exp(-((x-xc)/sx)^2 - ((y-yc)/sy)^2)
};

// Values are in row order, y outer and x inner, like the other plan grids of the tests.
std::vector<double> humpValues(const PlanGrid& g, const Hump& h) {
  std::vector<double> v;
  for (int j = 0; j < g.ny; ++j) {
    for (int i = 0; i < g.nx; ++i) {
      const double x = g.x0 + i * g.dx, y = g.y0 + j * g.dy;
      v.push_back(std::exp(-std::pow((x - h.xc) / h.sx, 2) - std::pow((y - h.yc) / h.sy, 2)));
    }
  }
  return v;
}

TEST(PlumeOutline, AreaIsWithinOneCellOfThePerimeterOfTheCellsAbove) {
  SitePlacement site;
  site.easting = 1000;
  site.northing = 2000;
  site.azimuth = 30;
  // Nodes run from x = 0 to 300 in steps of 10 and from y = -100 to 100 in steps of 8.
  const PlanGrid grid{0, 10, -100, 8, 31, 26};
  struct Row {
    const char* name;
    Hump hump;
    double standard;
  };
  const Row rows[] = {
      {"inside the grid", {120, 0, 60, 40}, 0.3},
      {"running off XMAX", {300, 0, 80, 40}, 0.2},
      {"off a side", {150, -100, 50, 30}, 0.5},
      {"two peaks' one", {80, 50, 20, 15}, 0.6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<double> v = humpValues(grid, row.hump);
    // The comparison is strict, as in the null case below, where every value equals the standard.
    const std::size_t above = std::count_if(v.begin(), v.end(), [&](double c) { return c > row.standard; });
    const auto outline = plumeOutline(site, grid, v, row.standard);
    ASSERT_NE(outline, nullptr);
    const double cells = above * grid.dx * grid.dy;
    const double area = outline->get_Area();
    double perimeter = 0;
    for (const OGRPolygon* p : *outline) perimeter += p->getExteriorRing()->get_Length();
    // The boundary may be off by up to one cell, so the tolerance is the total perimeter times the
    // larger spacing.
    EXPECT_NEAR(area, cells, perimeter * std::max(grid.dx, grid.dy)) << area << " " << cells;
    // The outline lies around the cells above and not across the whole grid.
    EXPECT_LT(area, 0.9 * grid.nx * grid.dx * grid.ny * grid.dy);
  }
}

TEST(PlumeOutline, FollowsTheInterpolatedLevelLine) {
  // exp(-(x/sx)^2 - (y/sy)^2) > s inside the ellipse of semi-axes sx L, sy L
  // with L = sqrt(ln(1/s)): area pi sx sy ln(1/s) = 9077.9 for these values.
  SitePlacement site;
  // The area does not change with placement, so an unusual azimuth tests only that rotation keeps
  // the shape.
  site.azimuth = 250;
  const PlanGrid grid{0, 10, -100, 8, 31, 26};
  const auto outline = plumeOutline(site, grid, humpValues(grid, {120, 0, 60, 40}), 0.3);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->getNumGeometries(), 1);
  // The tolerance is 2% of the analytic area.
  EXPECT_NEAR(outline->get_Area(), 3.14159265358979 * 60 * 40 * std::log(1 / 0.3), 0.02 * 9077.9);
}

TEST(PlumeOutline, NoneWithoutANodeAbove) {
  const PlanGrid grid{0, 10, -50, 10, 5, 5};
  const std::vector<double> v(25, 0.1);
  EXPECT_EQ(plumeOutline({}, grid, v, 0.1), nullptr);
}

}  // namespace
}  // namespace plumex::gis
