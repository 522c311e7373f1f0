#include "info/plume_report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace plumex::post {
namespace {

using metrics::EDGE_XMAX;
using metrics::EDGE_YMAX;
using metrics::EDGE_YMIN;

std::string fileText(const std::string& name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Results made in memory: x 0..40 by 10, y -10..10 by 10, z 0 and 5; at
// time 100 the largest value per column falls linearly 4, 3, 2, 1, 0 along
// y = 0 (upper layer), with half of it at y = +-10; two wells.
Results linearJob() {
  Results r;
  r.job.values.DX = 10;
  r.job.values.DY = 10;
  r.job.values.Z1 = 2;
  r.job.values.Z2 = 6;
  r.grid = {{0, 10, 20, 30, 40}, {-10, 0, 10}, {0, 5}};
  r.gridTimes = {100};
  r.wells = {{50, 0, 4}, {50, 10, 4}};
  r.wellTimes = {0, 10, 20};
  Quantity& c = r.quantities.emplace_back();
  c.name = "concentration";
  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 5; ++i) c.grid.push_back((4.0 - i) * (j == 1 ? 1.0 : 0.5) * (k == 1 ? 1 : 0.25));
    }
  }
  c.wells = {0, 2, 1, 0, 0.5, 0.25};  // [well][time]
  return r;
}

TEST(PlumeReport, WritesBothTablesAndWarnsExactlyWhereTheGridCutsThePlume) {
  const auto dir = std::filesystem::temp_directory_path() / "plumex_plume_report";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string stem = (dir / "LINEAR").string();
  MetricsOptions options;
  options.standards = {2.5, 1.5};
  options.wellNames = {"MW-1", "MW-2"};
  std::ostringstream out, warnings;
  writePlumeReport(linearJob(), stem, options, out, warnings);
  // Vertical maxima: y = 0: 4 3 2 1 0, y = +-10: 2 1.5 1 0.5 0.
  // Standard 2.5: length 10 + 10 (3 - 2.5) / (3 - 2) = 15; at x = 0 only y = 0
  // is above, the width runs from 10 (2.5 - 4) / (4 - 2) = -7.5 to 7.5; two
  // cells. Standard 1.5: length 25; at x = 0 the rows y = +-10 hold 2 > 1.5,
  // the grid's edges, so the width is 20; five cells.
  EXPECT_EQ(fileText(stem + "_metrics.csv"),
            "time,standard,length,width,area,reaches_edge\n"
            "100,2.5,15,15,200,\n"
            "100,1.5,25,20,500,YMIN YMAX\n");
  EXPECT_EQ(fileText(stem + "_wells.csv"),
            "well,standard,peak,peak_time,first_above,last_above\n"
            "MW-1,2.5,2,10,,\n"
            "MW-1,1.5,2,10,7.5,15\n"
            "MW-2,2.5,0.5,10,,\n"
            "MW-2,1.5,0.5,10,,\n");
  EXPECT_EQ(warnings.str(),
            "plumex: warning: at time 100 the plume above 1.5 reaches YMIN = -10 and YMAX = 10: extend the grid\n");
  EXPECT_FALSE(std::filesystem::exists(stem + "_metrics.csv.partial-" + std::to_string(::getpid())));
}

TEST(PlumeReport, EdgeWarningNamesEachEdgeWithItsCoordinate) {
  const GridAxes grid{{0, 100, 200}, {-50, 50}, {0}};
  EXPECT_EQ(edgeWarning(365, 0.005, EDGE_XMAX, grid),
            "at time 365 the plume above 0.005 reaches XMAX = 200: extend the grid");
  EXPECT_EQ(edgeWarning(365, 0.005, EDGE_XMAX | EDGE_YMIN | EDGE_YMAX, grid),
            "at time 365 the plume above 0.005 reaches XMAX = 200, YMIN = -50 and YMAX = 50: extend the grid");
}

}  // namespace
}  // namespace plumex::post
