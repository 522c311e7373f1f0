// The bundled LANDFILL example through `plumex info --standard` and through
// `plumex mc` with every parameter constant: both state the same metrics.
// info reads the run's results file (the doubles the run computed), mc
// computes the same doubles, so the numbers agree to the last digits that
// the tables' text and the mean of equal values can move.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

// A CSV file of plain cells (no quotes), its header naming the columns.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;

  explicit Table(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::vector<std::string> cells;
      std::istringstream cellText(line);
      std::string cell;
      while (std::getline(cellText, cell, ',')) cells.push_back(cell);
      if (!line.empty() && line.back() == ',') cells.push_back("");
      (header.empty() ? header : rows.emplace_back()) = cells;
    }
  }
  // The cell of `column` in `row` as a number, NaN when empty.
  double number(const std::vector<std::string>& row, const std::string& column) const {
    for (std::size_t k = 0; k < header.size(); ++k)
      if (header[k] == column) return row.at(k).empty() ? std::nan("") : std::stod(row.at(k));
    ADD_FAILURE() << "no column " << column;
    return std::nan("");
  }
};

// Agreement to a few units in the last place of a double.
double nearlyExact(double c) { return 1e-13 * std::abs(c); }

// Both NaN, or within `tolerance`.
void expectAgree(double info, double mc, double tolerance) {
  if (std::isnan(mc)) {
    EXPECT_TRUE(std::isnan(info)) << info;
  } else {
    EXPECT_NEAR(info, mc, tolerance);
  }
}

class MetricsAgreement : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    fs::copy_file(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LANDFILL.toml", root / "LANDFILL.toml");
    writeFile(root / "U.toml",
              "job = \"LANDFILL.toml\"\nrealisations = 2\nthresholds = [\"100 mg/L\", \"200 mg/L\"]\n"
              "[parameters]\n\"source.factor\" = { dist = \"constant\", value = 1 }\n");
  }
};

TEST_F(MetricsAgreement, InfoAndMcStateTheSameMetricsForLandfill) {
  ASSERT_EQ(plumex("run LANDFILL.toml"), 0) << err;
  ASSERT_EQ(plumex("info LANDFILL --standard 100 --standard 200"), 0) << err;
  ASSERT_EQ(plumex("mc U.toml --quiet"), 0) << err;
  const Table infoWells(readFile(root / "LANDFILL_wells.csv")), infoPlume(readFile(root / "LANDFILL_metrics.csv"));
  const Table mc(readFile(root / "U.mc" / "metrics.csv"));
  ASSERT_EQ(mc.rows.size(), 2u);
  const std::vector<std::string>& metrics = mc.rows[0];

  ASSERT_EQ(infoWells.rows.size(), 6u);  // 3 wells, 2 standards
  for (const auto& row : infoWells.rows) {
    const std::string well = row[0];
    const double standard = infoWells.number(row, "standard");
    const std::string k = standard == 100 ? "1" : "2";
    SCOPED_TRACE(well + " above " + row[1]);
    const double peak = mc.number(metrics, "peak:" + well);
    expectAgree(infoWells.number(row, "peak"), peak, nearlyExact(peak));
    EXPECT_EQ(infoWells.number(row, "peak_time"), mc.number(metrics, "peak_time:" + well));
    const double first = mc.number(metrics, "first_above_" + k + ":" + well);
    expectAgree(infoWells.number(row, "first_above"), first, nearlyExact(first));
  }
  ASSERT_EQ(infoPlume.rows.size(), 4u);  // 2 times, 2 standards
  for (const auto& row : infoPlume.rows) {
    SCOPED_TRACE("time " + row[0] + " above " + row[1]);
    const std::string k = infoPlume.number(row, "standard") == 100 ? "1" : "2";
    const double length = mc.number(metrics, "plume_length_" + k + ":t=" + row[0]);
    expectAgree(infoPlume.number(row, "length"), length, nearlyExact(length));
  }
}

}  // namespace
}  // namespace plumex::test
