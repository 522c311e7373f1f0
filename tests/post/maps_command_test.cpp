// export --gis and info --standard on the hand-made finished job, whose node
// values are known: n*1000 + k*100 + j*10 + i + 0.5009765625 at time n and
// node (i, j, k) on x 0, 10, 20, y -5, 5, z 0, 4.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "post_fixture.hpp"

namespace plumex::test {
namespace {

class MapsCommand : public FinishedJobFixture {
 protected:
  std::string commandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    char buffer[256];
    for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pipe) pclose(pipe);
    return text;
  }
};

TEST_F(MapsCommand, ExportPlacesEveryNodeWhereTheSiteSaysAndRefusesABadSite) {
  writeFile(dir / "site.toml", "[site]\neasting = 1000.0\nnorthing = 2000.0\nazimuth = 30\nepsg = 32633\n");
  ASSERT_EQ(post({"export", stem(), "--gis", "--site", (dir / "site.toml").string(), "--standard", "1500"}), 0) << err;
  const std::filesystem::path folder = dir / "JOB_gis";
  for (const char* name : {"t01_layer01.tif", "t01_layer02.tif", "t01_max.tif", "t02_max.tif", "JOB.gpkg"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  }
  if (commandOutput("command -v gdallocationinfo").empty()) GTEST_SKIP() << "gdallocationinfo is not installed";
  // Layer 01 is the top, k = 2. Node (i, j) = (2, 1) is x = 10, y = -5.
  const double a = 30 * std::numbers::pi / 180, x = 10, y = -5;
  std::ostringstream query;
  query.precision(17);
  query << "gdallocationinfo -valonly -geoloc " << (folder / "t02_layer01.tif").string() << ' '
        << 1000 + x * std::sin(a) - y * std::cos(a) << ' ' << 2000 + x * std::cos(a) + y * std::sin(a);
  EXPECT_EQ(std::stod(commandOutput(query.str())), 2212.5009765625);

  writeFile(dir / "site.toml", "[site]\neasting = 1000.0\nnorthing = 2000.0\nazimuth = 'north'\n");
  EXPECT_EQ(post({"export", stem(), "--gis", "--site", (dir / "site.toml").string()}), 1);
  EXPECT_EQ(err, "plumex: " + (dir / "site.toml").string() + ":4: site.azimuth = \"north\" must begin with a number\n");
}

TEST_F(MapsCommand, InfoWritesTheMetricsAndWarnsWhereTheGridEnds) {
  // Time 5 lies below 2000 everywhere (no plume: no length or width, no
  // area); time 12.5 above it at every node.
  ASSERT_EQ(post({"info", stem(), "--standard", "2000"}), 0) << err;
  EXPECT_EQ(readFile(dir / "JOB_metrics.csv"),
            "time,standard,length,width,area,reaches_edge\n"
            "5,2000,,,0,\n"
            "12.5,2000,20,10,600,XMAX YMIN YMAX\n");
  EXPECT_EQ(err,
            "plumex: warning: at time 12.5 the plume above 2000 reaches XMAX = 20, YMIN = -5 and YMAX = 5: "
            "extend the grid\n");
  const std::string wells = readFile(dir / "JOB_wells.csv");
  EXPECT_EQ(wells.substr(0, wells.find('\n')), "well,standard,peak,peak_time,first_above,last_above");
}

}  // namespace
}  // namespace plumex::test
