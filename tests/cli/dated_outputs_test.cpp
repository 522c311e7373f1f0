// A job with a [time] origin gives each time's date after it in every CSV with
// a time column and in the console lines that print times. The dates are
// counted by hand from 2020-01-01: 3650 d later is 2029-12-29 (three leap days
// in 2020, 2024, 2028), 7300 d later 2039-12-27 (five).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

class DatedOutputs : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    const std::string job = readFile(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LANDFILL.toml");
    writeFile(root / "DATED.toml", job + "\n[time]\norigin = 2020-01-01\n");
    ASSERT_EQ(plumex("run DATED.toml --quiet"), 0) << err;
  }

  // The first `count` lines of a file.
  std::string head(const std::string& name, int count) {
    const std::string text = readFile(root / name);
    std::size_t end = 0;
    for (int k = 0; k < count && end != std::string::npos; ++k) end = text.find('\n', end + (k > 0));
    return text.substr(0, end + 1);
  }
};

TEST_F(DatedOutputs, EveryTimeColumnHasItsDate) {
  ASSERT_EQ(plumex("info DATED --standard 100"), 0) << err;
  EXPECT_NE(out.find("  time 3650 (2029-12-29), standard 100: length "), std::string::npos) << out;
  EXPECT_NE(out.find("  well MW-3, standard 100: peak 19.94 at time 7300 (2039-12-27), above from - to -\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(head("DATED_metrics.csv", 2),
            "time,date,standard,length,width,area,reaches_edge\n3650,2029-12-29,100,391.2298063039191,72,23500,\n");
  const std::string wells = readFile(root / "DATED_wells.csv");
  EXPECT_EQ(wells.substr(0, wells.find('\n') + 1),
            "well,standard,peak,peak_time,peak_date,first_above,first_above_date,last_above,last_above_date\n");
  EXPECT_NE(wells.find("\nMW-3,100,19.942609111688753,7300,2039-12-27,,,,\n"), std::string::npos) << wells;

  ASSERT_EQ(plumex("export DATED"), 0) << err;
  EXPECT_EQ(head("DATED_obs.csv", 2), "time,date,x=100 y=0 z=18,x=300 y=0 z=18,x=300 y=40 z=10\n0,2020-01-01,0,0,0\n");
  EXPECT_EQ(head("DATED_grid.csv", 2), "time,date,x,y,z,concentration\n3650,2029-12-29,0,-100,0,0\n");

  writeFile(root / "U.toml",
            "job = \"DATED.toml\"\nrealisations = 8\nthresholds = [\"100 mg/L\"]\n[parameters]\n"
            "\"source.factor\" = { dist = \"uniform\", min = 0.5, max = 1.5 }\n");
  ASSERT_EQ(plumex("mc U.toml --quiet"), 0) << err;
  const std::string mc = readFile(root / "U.mc" / "wells.csv");
  EXPECT_EQ(mc.substr(0, mc.find('\n') + 1), "well,x,y,z,time,date,mean,sd,p05,p10,p25,p50,p75,p90,p95,exceed_1\n");
  EXPECT_NE(mc.find("\nMW-1,100,0,18,7300,2039-12-27,"), std::string::npos) << mc;
}

}  // namespace
}  // namespace plumex::test
