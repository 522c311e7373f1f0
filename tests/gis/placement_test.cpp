/*
 * Checks how model coordinates reach the map and the files of the maps. mapPoint and
 * nodeGeoTransform must agree with the formula of placed for any azimuth. readSiteFile reads the
 * [site] table and names path, line and key when it refuses. GeoTIFFs written by writeGeoTiff are
 * checked with the GDAL command-line tools when they are installed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "gis/geotiff.hpp"
#include "gis/geotransform.hpp"
#include "gis_fixture.hpp"

namespace plumex::gis {
namespace {

using test::placed;

// epsg defaults to 0 for tests that never write a file.
SitePlacement site(double azimuth, int epsg = 0) {
  SitePlacement s;
  s.easting = 512345.0;
  s.northing = 5412345.0;
  s.azimuth = azimuth;
  s.epsg = epsg;
  return s;
}

TEST(Placement, NodesLieWhereTheFlowDirectionPutsThem) {
  // y points to the left of the flow: with the flow due east, +y is north.
  struct Row {
    double azimuth, x, y, dE, dN;
  };
  // At 30 degrees sin a = 1/2 and cos a = sqrt(3)/2. So x = 10 moves (10/2, 10 sqrt(3)/2) = (5, 5
  // r3), and y = 4 moves (-4 sqrt(3)/2, 4/2) = (-2 r3, 2).
  const double r3 = std::sqrt(3.0);
  const Row rows[] = {
      {90, 10, 5, 10, 5},      // flow east
      {0, 10, 5, -5, 10},      // flow north: left is west
      {180, 10, 5, 5, -10},    // flow south: left is east
      {270, 10, 5, -10, -5},   // flow west: left is south
      {-90, 10, 5, -10, -5},   // the same direction given negative
      {30, 10, 0, 5, 5 * r3},  // along the flow
      {30, 0, 4, -2 * r3, 2},  // across it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.azimuth);
    const MapPoint p = mapPoint(site(row.azimuth), row.x, row.y);
    EXPECT_NEAR(p.easting - 512345.0, row.dE, 1e-9);
    EXPECT_NEAR(p.northing - 5412345.0, row.dN, 1e-9);
  }
}

TEST(Placement, PixelCentresOfTheGeotransformAreTheNodes) {
  // Nodes are at x = -20..40 in steps of 10 and y = -40..0 in steps of 5.
  const PlanGrid grid{-20, 10, -40, 5, 7, 9};
  for (double azimuth : {0.0, 30.0, 90.0, 200.0}) {
    SCOPED_TRACE(azimuth);
    const auto gt = nodeGeoTransform(site(azimuth), grid);
    for (int r = 0; r < grid.ny; ++r) {
      for (int c = 0; c < grid.nx; ++c) {
        // Row 0 holds the largest y.
        const test::Expected want =
            placed(512345.0, 5412345.0, azimuth, grid.x0 + c * grid.dx, grid.y0 + (grid.ny - 1 - r) * grid.dy);
        // The affine form is E = gt0 + col gt1 + row gt2, taken at the pixel centre (c + 0.5, r +
        // 0.5).
        EXPECT_NEAR(gt[0] + (c + 0.5) * gt[1] + (r + 0.5) * gt[2], want.e, 1e-8);
        EXPECT_NEAR(gt[3] + (c + 0.5) * gt[4] + (r + 0.5) * gt[5], want.n, 1e-8);
      }
    }
  }
  // Due east needs no rotation terms at all.
  const auto east = nodeGeoTransform(site(90), grid);
  // EXPECT_EQ demands exact zeros, not merely tiny values, when the azimuth is 90.
  EXPECT_EQ(east[2], 0.0);
  EXPECT_EQ(east[4], 0.0);
}

TEST(SiteFile, ReadsTheSiteTable) {
  const auto dir = test::scratchFolder("site_ok");
  // The file mixes a comment line and an integer northing, both of which must be accepted.
  std::ofstream(dir / "site.toml") << "# site of the lagoon\n[site]\neasting = 512345.0\nnorthing = 5412345\n"
                                      "azimuth = 30.0\nepsg = 32633\nbase_elevation = 95.0\n";
  const SitePlacement s = readSiteFile(dir / "site.toml");
  EXPECT_EQ(s.easting, 512345.0);
  EXPECT_EQ(s.northing, 5412345.0);
  EXPECT_EQ(s.azimuth, 30.0);
  EXPECT_EQ(s.epsg, 32633);
  EXPECT_EQ(s.baseElevation, 95.0);
}

TEST(SiteFile, RefusalsNameTheFileLineAndKey) {
  struct Row {
    const char* text;
    const char* message;  // after "PATH"
  };
  const Row rows[] = {
      {"[site]\neasting = 1\nnorthing = 2\n",
       ":1: site.azimuth is missing: [site] places the source centre (easting, northing) and the flow direction "
       "(azimuth)"},
      {"[site]\neasting = 1\nnorthing = 2\nazimuth = 'north'\n",
       ":4: site.azimuth = \"north\" must begin with a number"},
      {"[site]\neasting = 1\nnorthing = 2\nazimuth = 0\nepsg = 3.5\n", ":5: site.epsg = 3.5 must be a whole number"},
      {"[site]\neasting = 1\nnorthing = 2\nazimuth = 0\nepsg = -4326\n",
       ":5: site.epsg = -4326 must be an EPSG code (1 to 999999)"},
      {"[site]\neasting = 1\nnorthing = 2\nazimuth = 0\nepsg = 0\n",
       ":5: site.epsg = 0 must be an EPSG code (1 to 999999)"},
      {"[site]\neasting = 1\nnorting = 2\nazimuth = 0\n", ":3: unknown key site.norting (did you mean site.northing?)"},
      {"[grid]\nx = 1\n", ": no [site] table"},
  };
  const auto dir = test::scratchFolder("site_bad");
  const auto path = dir / "site.toml";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::ofstream(path) << row.text;
    try {
      readSiteFile(path);
      ADD_FAILURE() << "accepted";
    } catch (const jobs::JobFileError& e) {
      EXPECT_EQ(e.what(), path.string() + row.message);
    }
  }
  // Not a file at all: a FIFO is not opened, a folder not read.
  const auto fifo = dir / "pipe.toml";
  std::filesystem::remove(fifo);
  // mkfifo fails if the path exists, hence the removal first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [file, message] : {std::pair{fifo, fifo.string() + ": is a FIFO, not a site file"},
                                      {dir, dir.string() + ": is a folder, not a site file"}}) {
    try {
      readSiteFile(file);
      ADD_FAILURE() << "accepted";
    } catch (const tooling::Failure& e) {
      EXPECT_EQ(e.what(), message);
      // Status 2 marks these as failures of the path given, not errors in a site file.
      EXPECT_EQ(e.status(), 2);
    }
  }
  std::ofstream(path) << "[site\n";
  try {
    readSiteFile(path);
    ADD_FAILURE() << "accepted";
  } catch (const jobs::JobFileError& e) {
    // Only the path and line prefix is checked for the malformed header, since the rest of that
    // message is not shown here.
    EXPECT_EQ(std::string(e.what()).rfind(path.string() + ":1: ", 0), 0u) << e.what();
  }
}

// A field whose every node value differs, so that a row or column out of
// order shows: c = 100 i + j at node (i, j).
std::vector<double> numberedNodes(const PlanGrid& grid) {
  std::vector<double> v;
  for (int j = 0; j < grid.ny; ++j) {
    for (int i = 0; i < grid.nx; ++i) v.push_back(100.0 * i + j);
  }
  return v;
}

TEST(GeoTiff, GdalinfoShowsTheSiteAndTheCornersOfThePlacement) {
  if (!test::haveCommand("gdalinfo")) GTEST_SKIP() << "gdalinfo is not installed";
  // Nodes are at x = 0..200 in steps of 20 and y = -50..0 in steps of 10. Half a cell out, the
  // corners are x = -10 and 210, y = -55 and 5.
  const PlanGrid grid{0, 20, -50, 10, 11, 6};
  const auto path = test::scratchFolder("tif_corners") / "t01_layer01.tif";
  writeGeoTiff(path, site(30, 32633), grid, numberedNodes(grid), {});
  const std::string info = test::commandOutput("gdalinfo " + path.string());
  EXPECT_NE(info.find("ID[\"EPSG\",32633]"), std::string::npos) << info;
  EXPECT_NE(info.find("Type=Float32"), std::string::npos) << info;
  EXPECT_NE(info.find("NoData Value=-9999"), std::string::npos) << info;
  // The raster's corners are half a cell outside the outermost nodes.
  struct Corner {
    const char* label;
    double x, y;
  };
  const Corner corners[] = {
      {"Upper Left", -10, 5}, {"Lower Left", -10, -55}, {"Upper Right", 210, 5}, {"Lower Right", 210, -55}};
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.label);
    const std::size_t at = info.find(c.label);
    ASSERT_NE(at, std::string::npos) << info;
    double e = 0, n = 0;
    // Parses the easting and northing from the parenthesised pair that follows the corner label.
    ASSERT_EQ(std::sscanf(info.c_str() + info.find('(', at), "( %lf , %lf )", &e, &n), 2);
    const test::Expected want = placed(512345.0, 5412345.0, 30, c.x, c.y);
    EXPECT_NEAR(e, want.e, 1e-3);  // gdalinfo prints three decimals
    EXPECT_NEAR(n, want.n, 1e-3);
  }
}

TEST(GeoTiff, LocationQueryAtAWellsMapPositionGivesTheNodeValue) {
  if (!test::haveCommand("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo is not installed";
  const PlanGrid grid{0, 20, -50, 10, 11, 6};
  const auto path = test::scratchFolder("tif_query") / "t01_max.tif";
  writeGeoTiff(path, site(30, 32633), grid, numberedNodes(grid), {});
  // Two opposite corners and two interior nodes. A value of 100 i + j confirms that rows and
  // columns are neither swapped nor flipped.
  for (const auto& [i, j] : {std::pair{0, 0}, {10, 5}, {3, 1}, {7, 4}}) {
    SCOPED_TRACE(testing::Message() << i << "," << j);
    const test::Expected at = placed(512345.0, 5412345.0, 30, grid.x0 + i * grid.dx, grid.y0 + j * grid.dy);
    std::ostringstream command;
    // Seventeen digits pass the map position to the tool without rounding.
    command.precision(17);
    command << "gdallocationinfo -valonly -geoloc " << path.string() << ' ' << at.e << ' ' << at.n;
    EXPECT_EQ(std::stod(test::commandOutput(command.str())), 100.0 * i + j);
  }
}

}  // namespace
}  // namespace plumex::gis
