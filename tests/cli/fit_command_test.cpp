// plumex fit end to end through the command: statuses, the report on standard
// output, one line on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

// Every test starts from a fresh scratch root holding its own copies of the shared fit data, so
// the results each run writes land beside them and never touch the source tree.
class FitCommand : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    const fs::path data = fs::path(PLUMEX_SOURCE_DIR) / "tests" / "fit" / "data";
    for (const char* name : {"WELLS.INP", "wells.fit.toml", "wells_monitoring.csv"})
      fs::copy_file(data / name, root / name);
  }
  std::string read(const std::string& name) const { return readFile(root / name); }
};

TEST_F(FitCommand, WritesTheFolderAndPrintsTheReport) {
  ASSERT_EQ(plumex("fit wells.fit.toml --threads 1"), 0) << err;
  EXPECT_EQ(err, "");
  // The report printed is the same text as report.txt in the default results folder, which is
  // named after the fit file: wells.fit.toml gives wells.fit.fit.
  EXPECT_EQ(out, read("wells.fit.fit/report.txt"));
  // rfind at position 0 checks a prefix: the report's first line names the version and the fit
  // file.
  EXPECT_EQ(out.rfind("plumex fit 2.1: wells.fit.toml\n", 0), 0u);
  // With --out the files go to results instead, and -q leaves standard output empty; the estimates
  // still match the first run's.
  ASSERT_EQ(plumex("fit wells.fit.toml --out results -q"), 0) << err;
  EXPECT_EQ(out, "");
  EXPECT_EQ(read("results/estimates.csv"), read("wells.fit.fit/estimates.csv"));
}

TEST_F(FitCommand, FailuresAreOneLineWithTheirStatus) {
  EXPECT_EQ(plumex("fit absent.toml"), 2);
  EXPECT_EQ(err, "plumex: absent.toml: no such fit file\n");
  std::ofstream(root / "bad.toml") << "job = \"WELLS.INP\"\nprogram = 1\nobservations = \"wells_monitoring.csv\"\n"
                                      "[estimate]\nZ1 = { initial = 10, min = -1, max = 15 }\n";
  EXPECT_EQ(plumex("fit bad.toml"), 1);
  EXPECT_EQ(err, "plumex: bad.toml:5: estimate.Z1.min = -1 makes the job fail its check: Z1 must be >= 0\n");
  EXPECT_FALSE(fs::exists(root / "bad.fit"));
  // A thread count that is no number is a usage failure, status 2.
  EXPECT_EQ(plumex("fit wells.fit.toml --threads x"), 2);
}

}  // namespace
}  // namespace plumex::test
