// A run of `plumex run` read back two ways: from its results file JOB.nc (the
// doubles the run computed) and, with JOB.nc gone, from the programs' files
// (the values as printed). The products' float32 files hold float(value) and
// float(time), as the programs' layer file does, so they are the same bytes
// either way; the observation table holds the wells' values as read.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

// The numbers of a CSV table of plain cells after its header line.
std::vector<double> tableNumbers(const std::string& text) {
  std::vector<double> numbers;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) numbers.push_back(std::stod(cell));
  }
  return numbers;
}

class ResultsPrecision : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    fs::copy_file(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LANDFILL.toml", root / "LANDFILL.toml");
  }
  // The files `plumex export LANDFILL` writes, by name.
  std::vector<std::pair<std::string, std::string>> exported() {
    EXPECT_EQ(plumex("export LANDFILL"), 0) << err;
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : {"LANDFILL.stream.ucn", "LANDFILL_01.vti", "LANDFILL_02.vti", "LANDFILL.pvd",
                             "LANDFILL_grid.csv", "LANDFILL_obs.csv"}) {
      files.emplace_back(name, readFile(root / name));
    }
    return files;
  }
};

TEST_F(ResultsPrecision, Float32FilesAreTheSameBytesFromTheResultsFileAndFromTheProgramsFiles) {
  ASSERT_EQ(plumex("run LANDFILL.toml"), 0) << err;
  ASSERT_TRUE(fs::exists(root / "LANDFILL.nc"));
  const auto full = exported();
  ASSERT_EQ(plumex("info LANDFILL"), 0) << err;
  const std::string summaryFull = out;

  fs::remove(root / "LANDFILL.nc");
  const auto printed = exported();
  ASSERT_EQ(plumex("info LANDFILL"), 0) << err;
  EXPECT_EQ(out, summaryFull);

  for (std::size_t n = 0; n + 1 < full.size(); ++n) {
    SCOPED_TRACE(full[n].first);
    EXPECT_FALSE(full[n].second.empty());
    EXPECT_TRUE(full[n].second == printed[n].second);
  }
  // The wells: the doubles of the run, which the programs print to four
  // significant digits.
  const std::vector<double> doubles = tableNumbers(full.back().second), shown = tableNumbers(printed.back().second);
  ASSERT_EQ(doubles.size(), shown.size());
  bool moreDigits = false;
  for (std::size_t n = 0; n < doubles.size(); ++n) {
    EXPECT_NEAR(shown[n], doubles[n], 5e-4 * std::abs(doubles[n])) << n;
    moreDigits = moreDigits || shown[n] != doubles[n];
  }
  EXPECT_TRUE(moreDigits);
}

}  // namespace
}  // namespace plumex::test
