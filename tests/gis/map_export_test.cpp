/*
 * Exercises exportMaps end to end on one small job placed at one site. Each test first builds the
 * job with smallJob and the site with lagoonSite, exports into a scratch folder, then reads the
 * results back through GDAL/OGR. The checks cover the file names and their order, which layer each
 * raster holds, every GeoPackage layer with its coordinate system, and the rule that a failed
 * export leaves an earlier map folder untouched. They also check that only a folder marked as maps
 * is replaced, and that north-up rasters carry no rotation terms. Tests that open datasets
 * themselves hold a GdalSession while they do.
 */
#include "gis/map_export.hpp"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "gis/gdal_support.hpp"
#include "gis_fixture.hpp"
#include "tooling/failure.hpp"

namespace plumex::gis {
namespace {

namespace fs = std::filesystem;
using test::placed;

// The site shared by every test here. Map elevations are baseElevation plus the model z, so 95 + 4
// gives the 99 checked for MW-1, and the EPSG code 32633 is what each GeoPackage layer must
// report.
SitePlacement lagoonSite() {
  SitePlacement s;
  s.easting = 512345.0;
  s.northing = 5412345.0;
  s.azimuth = 30;
  s.epsg = 32633;
  s.baseElevation = 95.0;
  return s;
}

// Two times on a 9 x 7 x 3 grid: a plume along y = 0 that grows with time and
// is strongest in the middle layer, c = t exp(-x/40 - (y/15)^2) (1 + [k == 1]).
MapExport smallJob() {
  MapExport job;
  job.name = "LAGOON";
  GridDistributions& d = job.distributions;
  // Read as {x0, dx, y0, dy, nx, ny}, this gives nodes at x = 0..80 and y = -30..30, 10 apart,
  // which matches the x and y computed in the loop below.
  d.plan = {0, 10, -30, 10, 9, 7};
  d.z = {1, 4, 7};
  d.times = {1, 2};
  for (double t : d.times) {
    std::vector<double> v;
    // Values run with x fastest, then y, then layer, so each time gives one flat vector of 9 * 7 *
    // 3 = 189 values.
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 7; ++j) {
        for (int i = 0; i < 9; ++i) {
          const double x = 10.0 * i, y = -30.0 + 10.0 * j;
          v.push_back(t * std::exp(-x / 40 - (y / 15) * (y / 15)) * (k == 1 ? 2 : 1));
        }
      }
    }
    d.values.push_back(v);
  }
  job.WIDTH = 20;
  job.Z1 = 3;
  job.Z2 = 5;
  // Each well is {name, x, y, z, peak, peakTime}. The NaN peak of MW-2 must come out as a null
  // field in the GeoPackage.
  job.wells = {{"MW-1", 50, 0, 4, 0.5, 730}, {"MW-2", 30, 10, 2, NAN, NAN}};
  // The vertical maximum is at most 2 t, which is 4 at t = 2. So standard 5 is never exceeded and
  // gives no plume outline, while 0.5 and 1.5 give one outline at each time.
  job.standards = {0.5, 1.5, 5};
  return job;
}

// Opens a file for vector access only. ds is null when GDAL cannot open it, which the test checks
// before use.
struct OpenVector {
  DatasetPtr ds;
  explicit OpenVector(const fs::path& p)
      : ds(GDALDataset::FromHandle(GDALOpenEx(p.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr))) {}
};

TEST(MapExport, WritesEveryRasterAndTheGeoPackageIntoAFolderOfItsOwn) {
  const fs::path dir = test::scratchFolder("export_names");
  const fs::path folder = dir / "LAGOON_gis";
  std::vector<std::size_t> told;
  const std::vector<std::string> names =
      exportMaps(folder, lagoonSite(), smallJob(), [&](std::size_t written, std::size_t files) {
        // The total is 2 times * (3 layers + 1 maximum) + 1 GeoPackage = 9 files.
        EXPECT_EQ(files, 9u);
        told.push_back(written);
      });
  const std::vector<std::string> want = {"t01_layer01.tif", "t01_layer02.tif", "t01_layer03.tif",
                                         "t01_max.tif",     "t02_layer01.tif", "t02_layer02.tif",
                                         "t02_layer03.tif", "t02_max.tif",     "LAGOON.gpkg"};
  EXPECT_EQ(names, want);
  for (const std::string& n : want) EXPECT_TRUE(fs::exists(folder / n)) << n;
  // The callback runs once for each file, in writing order, with the running count 1 to 9.
  EXPECT_EQ(told, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Nothing else lies beside the folder: the temporary folder is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(MapExport, LayerOneIsTheTopLayerAndTheMaximaTakeTheLargestOverZ) {
  GdalSession session;
  const fs::path folder = test::scratchFolder("export_layers") / "LAGOON_gis";
  const MapExport job = smallJob();
  exportMaps(folder, lagoonSite(), job);
  // Node (i, j) = (2, 3) is x = 20, y = 0; the raster's row of y = 0 is 3 (from y = 30 down).
  const double c = 2 * std::exp(-20.0 / 40);
  struct Row {
    const char* file;
    double value;
  };
  for (const Row& row : {Row{"t02_layer01.tif", c}, Row{"t02_layer02.tif", 2 * c}, Row{"t02_layer03.tif", c},
                         Row{"t02_max.tif", 2 * c}}) {
    SCOPED_TRACE(row.file);
    DatasetPtr ds(GDALDataset::FromHandle(GDALOpen((folder / row.file).c_str(), GA_ReadOnly)));
    ASSERT_TRUE(ds);
    float v = 0;
    // Reads one pixel at column 2, row 3 as Float32, the raster's storage type. That is why the
    // expected value is cast to float before the exact comparison.
    ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 2, 3, 1, 1, &v, 1, 1, GDT_Float32, 0, 0), CE_None);
    EXPECT_EQ(v, static_cast<float>(row.value));
  }
}

TEST(MapExport, GeoPackageHoldsTheSourceWellsPlumesAndCentreline) {
  GdalSession session;
  const fs::path folder = test::scratchFolder("export_gpkg") / "LAGOON_gis";
  exportMaps(folder, lagoonSite(), smallJob());
  OpenVector gpkg(folder / "LAGOON.gpkg");
  ASSERT_TRUE(gpkg.ds);
  for (const char* name : {"source", "wells", "plumes", "centreline"}) {
    SCOPED_TRACE(name);
    OGRLayer* layer = gpkg.ds->GetLayerByName(name);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->GetSpatialRef(), nullptr);
    EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityCode(nullptr), "32633");
  }

  OGRLayer* wells = gpkg.ds->GetLayerByName("wells");
  ASSERT_EQ(wells->GetFeatureCount(), 2);
  // Features come back in the order of job.wells, so the first one is MW-1.
  OGRFeatureUniquePtr mw1(wells->GetNextFeature());
  EXPECT_STREQ(mw1->GetFieldAsString("name"), "MW-1");
  EXPECT_EQ(mw1->GetFieldAsDouble("peak"), 0.5);
  EXPECT_EQ(mw1->GetFieldAsDouble("peak_time"), 730);
  const auto* p = mw1->GetGeometryRef()->toPoint();
  const test::Expected at = placed(512345.0, 5412345.0, 30, 50, 0);
  EXPECT_NEAR(p->getX(), at.e, 1e-6);
  EXPECT_NEAR(p->getY(), at.n, 1e-6);
  EXPECT_EQ(p->getZ(), 99.0);  // base 95 + z 4
  OGRFeatureUniquePtr mw2(wells->GetNextFeature());
  EXPECT_TRUE(mw2->IsFieldNull(mw2->GetFieldIndex("peak")));

  // Vertical maxima 2 t exp(-x/40 - (y/15)^2), at most 2 t: above 0.5 and 1.5
  // at both times, never above 5.
  OGRLayer* plumes = gpkg.ds->GetLayerByName("plumes");
  std::vector<std::pair<double, double>> outlines;
  // Rows are ordered by time, then by ascending standard. No row has standard 5.
  for (auto& f : *plumes) outlines.emplace_back(f->GetFieldAsDouble("time"), f->GetFieldAsDouble("standard"));
  EXPECT_EQ(outlines, (std::vector<std::pair<double, double>>{{1, 0.5}, {1, 1.5}, {2, 0.5}, {2, 1.5}}));

  OGRLayer* source = gpkg.ds->GetLayerByName("source");
  OGRFeatureUniquePtr patch(source->GetNextFeature());
  const OGRLinearRing* ring = patch->GetGeometryRef()->toPolygon()->getExteriorRing();
  // The source patch is a closed rectangle: four corners plus the first one repeated.
  ASSERT_EQ(ring->getNumPoints(), 5);
  // The first vertex is at model x = 0 on the side y = -10, so it is placed with the same formula
  // as the nodes.
  const test::Expected right = placed(512345.0, 5412345.0, 30, 0, -10);  // y = -WIDTH/2
  EXPECT_NEAR(ring->getX(0), right.e, 1e-6);
  EXPECT_NEAR(ring->getY(0), right.n, 1e-6);
  EXPECT_EQ(ring->getZ(0), 98.0);   // base 95 + Z1 3
  EXPECT_EQ(ring->getZ(2), 100.0);  // base 95 + Z2 5

  OGRLayer* centreline = gpkg.ds->GetLayerByName("centreline");
  OGRFeatureUniquePtr line(centreline->GetNextFeature());
  const OGRLineString* ls = line->GetGeometryRef()->toLineString();
  // The centreline ends at the last node along x, x0 + (nx - 1) dx = 80.
  const test::Expected end = placed(512345.0, 5412345.0, 30, 80, 0);
  EXPECT_NEAR(ls->getX(1), end.e, 1e-6);
  EXPECT_NEAR(ls->getY(1), end.n, 1e-6);
}

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MapExport, AFailedExportLeavesTheFolderAsItWas) {
  const fs::path dir = test::scratchFolder("export_fail");
  const fs::path folder = dir / "LAGOON_gis";
  MapExport earlier = smallJob();
  // A single standard makes this export's GeoPackage differ from the full export at the end, so
  // the byte comparison there shows that the folder was really replaced.
  earlier.standards = {0.5};
  exportMaps(folder, lagoonSite(), earlier);
  const std::string raster = bytesOf(folder / "t02_max.tif"), gpkg = bytesOf(folder / "LAGOON.gpkg");
  SitePlacement site = lagoonSite();
  // The value 999999 is still inside the range the site file accepts, so the failure happens
  // inside the export and surfaces as WriteError.
  site.epsg = 999999;  // no such coordinate system
  EXPECT_THROW(exportMaps(folder, site, smallJob()), WriteError);
  EXPECT_EQ(bytesOf(folder / "t02_max.tif"), raster);
  EXPECT_EQ(bytesOf(folder / "LAGOON.gpkg"), gpkg);
  // Only the map folder remains, so no temporary folder is left behind by the failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A successful export replaces it whole.
  exportMaps(folder, lagoonSite(), smallJob());
  EXPECT_NE(bytesOf(folder / "LAGOON.gpkg"), gpkg);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Only an earlier map folder is replaced: a folder of the user's that happens
// to have the name, or a file, stays as it is.
TEST(MapExport, WhatIsNoMapFolderIsNotReplaced) {
  const fs::path dir = test::scratchFolder("export_refused");
  // A same-named folder without the marker file, and a plain file named like a map folder: both
  // must survive untouched.
  fs::create_directories(dir / "LAGOON_gis");
  std::ofstream(dir / "LAGOON_gis" / "notes.txt") << "kept";
  std::ofstream(dir / "PLANT_gis") << "a file";
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {{"LAGOON_gis",
                ": not replaced: the folder is not one of plumex gis maps (it has no .plumex-results of them); name "
                "another folder or remove it"},
               {"PLANT_gis", ": not replaced: it is a file, not a folder of plumex gis maps"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      exportMaps(dir / c.name, lagoonSite(), smallJob());
      ADD_FAILURE() << "replaced";
    } catch (const tooling::Failure& e) {
      // Both refusals are usage errors, and each message starts with the full path.
      EXPECT_EQ(e.status(), tooling::USAGESTATUS);
      EXPECT_EQ(e.what(), (dir / c.name).string() + c.message);
    }
  }
  EXPECT_EQ(bytesOf(dir / "LAGOON_gis" / "notes.txt"), "kept");
  EXPECT_EQ(bytesOf(dir / "PLANT_gis"), "a file");
  // Both entries are still there and nothing else was created beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(MapExport, NorthUpRastersAreResampledWithoutRotation) {
  GdalSession session;
  // A field linear in x and y is linear in easting and northing, and bilinear
  // resampling reproduces it wherever a pixel centre lies inside the grid.
  MapExport job = smallJob();
  GridDistributions& d = job.distributions;
  d.times = {1};
  d.values.assign(1, {});
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 7; ++j) {
      // The field 100 + 2x - 3y is the same in all three layers, so the maximum over z equals it
      // and can be checked against the formula.
      for (int i = 0; i < 9; ++i) d.values[0].push_back(100 + 2.0 * (10 * i) - 3.0 * (-30 + 10 * j));
    }
  }
  job.northUp = true;
  const fs::path folder = test::scratchFolder("export_north") / "LAGOON_gis";
  const SitePlacement site = lagoonSite();
  exportMaps(folder, site, job);
  DatasetPtr ds(GDALDataset::FromHandle(GDALOpen((folder / "t01_max.tif").c_str(), GA_ReadOnly)));
  ASSERT_TRUE(ds);
  double gt[6];
  ds->GetGeoTransform(gt);
  EXPECT_EQ(gt[2], 0.0);
  EXPECT_EQ(gt[4], 0.0);
  const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
  std::vector<float> v(static_cast<std::size_t>(w) * h);
  ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, v.data(), w, h, GDT_Float32, 0, 0), CE_None);
  int compared = 0;
  // The azimuth in radians, as in placed.
  const double a = 30 * std::acos(-1.0) / 180;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      // Pixels of a north-up raster that fall outside the rotated grid hold NODATA and are
      // skipped.
      if (v[static_cast<std::size_t>(r) * w + c] == NODATA) continue;
      // Back from the map to the model: rotate the offset by the azimuth.
      const double de = gt[0] + (c + 0.5) * gt[1] - site.easting, dn = gt[3] + (r + 0.5) * gt[5] - site.northing;
      // This inverts placed: de sin a + dn cos a = x, and -de cos a + dn sin a = y.
      const double x = de * std::sin(a) + dn * std::cos(a), y = -de * std::cos(a) + dn * std::sin(a);
      if (x < 0.5 || x > 79.5 || y < -29.5 || y > 29.5) continue;  // cells at the edge may be cut
      EXPECT_NEAR(v[static_cast<std::size_t>(r) * w + c], 100 + 2 * x - 3 * y, 1e-3) << x << " " << y;
      ++compared;
    }
  }
  // Requires enough interior pixels that the comparison cannot pass by skipping them all.
  EXPECT_GT(compared, 20);
}

}  // namespace
}  // namespace plumex::gis
