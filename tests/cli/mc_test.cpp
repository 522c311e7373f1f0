// `plumex mc` through the command: the results folder of an uncertainty file,
// and the one-line refusals with their exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

// Copies the bundled LANDFILL example into the scratch root so an uncertainty file there can name
// it by its bare file name.
class McCommand : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    fs::copy_file(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LANDFILL.toml", root / "LANDFILL.toml");
  }
};

TEST_F(McCommand, WritesTheResultsFolderAndPrintsTheSummary) {
  // Twenty realisations that vary only source.factor, uniform between 0.5 and 1.5, with one
  // threshold.
  std::ofstream(root / "U.toml") << "job = \"LANDFILL.toml\"\nrealisations = 20\nthresholds = [\"100 mg/L\"]\n"
                                    "[parameters]\n\"source.factor\" = { dist = \"uniform\", min = 0.5, max = 1.5 }\n";
  ASSERT_EQ(plumex("mc U.toml --threads 2"), 0) << err;
  EXPECT_EQ(err, "");
  // The default results folder takes the uncertainty file's stem plus .mc: U.toml gives U.mc.
  for (const char* file : {"samples.csv", "wells.csv", "metrics.csv", "sensitivity.csv", "summary.txt", "grid.pvd"})
    EXPECT_TRUE(fs::exists(root / "U.mc" / file)) << file;
  // A prefix check: the printed summary begins with the whole text of summary.txt.
  EXPECT_EQ(out.rfind(readFile(root / "U.mc" / "summary.txt"), 0), 0u);
  ASSERT_EQ(plumex("mc U.toml --quiet --out other"), 0) << err;
  EXPECT_EQ(out, "");
  // The run with two threads and the run with the default count write the same wells.csv.
  EXPECT_EQ(readFile(root / "other" / "wells.csv"), readFile(root / "U.mc" / "wells.csv"));
  // The numbers alone: the same files but the figures.
  ASSERT_EQ(plumex("mc U.toml --quiet --no-figures --out plain"), 0) << err;
  // The files of other are split by the .png extension into figures and numbers; the figures must
  // not be empty, or the check that plain has none would pass trivially.
  std::vector<std::string> figures, numbers;
  for (const auto& e : fs::directory_iterator(root / "other"))
    (e.path().extension() == ".png" ? figures : numbers).push_back(e.path().filename().string());
  EXPECT_FALSE(figures.empty());
  for (const std::string& name : numbers)
    EXPECT_EQ(readFile(root / "plain" / name), readFile(root / "other" / name)) << name;
  for (const std::string& name : figures) EXPECT_FALSE(fs::exists(root / "plain" / name)) << name;
}

TEST_F(McCommand, RefusalsAreOneLineWithTheirStatus) {
  EXPECT_EQ(plumex("mc absent.toml"), 2);
  EXPECT_EQ(err, "plumex: absent.toml: no such uncertainty file\n");
  std::ofstream(root / "U.toml") << "job = \"LANDFILL.toml\"\n[parameters]\n"
                                    "\"aquifer.porosity\" = { dist = \"normal\", mean = 0.3, sd = 0.05 }\n";
  EXPECT_EQ(plumex("mc U.toml"), 1);
  // Only the start of the message is compared; the rest is not fixed here.
  EXPECT_EQ(err.rfind("plumex: U.toml:3: \"aquifer.porosity\": a normal distribution without min reaches values the "
                      "job refuses: ",
                      0),
            0u)
      << err;
  // A refused file leaves no results folder behind.
  EXPECT_FALSE(fs::exists(root / "U.mc"));
  // mc without a file is a usage failure, status 2.
  EXPECT_EQ(plumex("mc"), 2);
}

}  // namespace
}  // namespace plumex::test
