// The bundled examples through `plumex info --standard` and through `plumex mc`
// with every parameter constant: both state the same metrics.
// info reads the run's results file (the doubles the run computed), mc
// computes the same doubles, so the numbers agree to the last digits that
// the tables' text and the mean of equal values can move.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "command_folder.hpp"
#include "tooling/text.hpp"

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

// A bundled example and two standards in its concentration unit.
struct Example {
  const char* name;
  const char* unit;
  double standards[2];
};

class MetricsAgreement : public CommandFolder {};

TEST_F(MetricsAgreement, InfoAndMcStateTheSameMetricsForTheBundledExamples) {
  const Example kExamples[] = {
      {"LANDFILL", "mg/L", {100, 200}},
      {"TANKLEAK", "mg/L", {0.5, 1}},
      {"LAGOON", "mg/L", {10, 20}},
      {"PLANT", "ug/L", {100, 500}},
  };
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.name);
    const std::string name = e.name, s1 = tooling::shortestText(e.standards[0]),
                      s2 = tooling::shortestText(e.standards[1]);
    fs::copy_file(fs::path(PLUMEX_SOURCE_DIR) / "examples" / (name + ".toml"), root / (name + ".toml"));
    writeFile(root / "U.toml", "job = \"" + name + ".toml\"\nrealisations = 2\nthresholds = [\"" + s1 + " " + e.unit +
                                   "\", \"" + s2 + " " + e.unit +
                                   "\"]\n[parameters]\n\"source.factor\" = { dist = \"constant\", value = 1 }\n");
    ASSERT_EQ(plumex("run " + name + ".toml"), 0) << err;
    ASSERT_EQ(plumex("info " + name + " --standard " + s1 + " --standard " + s2), 0) << err;
    ASSERT_EQ(plumex("mc U.toml --quiet"), 0) << err;
    const Table infoWells(readFile(root / (name + "_wells.csv"))), infoPlume(readFile(root / (name + "_metrics.csv")));
    const Table mc(readFile(root / "U.mc" / "metrics.csv"));
    ASSERT_EQ(mc.rows.size(), 2u);
    const std::vector<std::string>& metrics = mc.rows[0];
    const auto index = [&](double standard) { return standard == e.standards[0] ? "1" : "2"; };

    ASSERT_FALSE(infoWells.rows.empty());
    for (const auto& row : infoWells.rows) {
      const std::string well = row[0], k = index(infoWells.number(row, "standard"));
      SCOPED_TRACE(well + " above " + row[1]);
      const double peak = mc.number(metrics, "peak:" + well);
      expectAgree(infoWells.number(row, "peak"), peak, nearlyExact(peak));
      EXPECT_EQ(infoWells.number(row, "peak_time"), mc.number(metrics, "peak_time:" + well));
      const double first = mc.number(metrics, "first_above_" + k + ":" + well);
      expectAgree(infoWells.number(row, "first_above"), first, nearlyExact(first));
    }
    ASSERT_FALSE(infoPlume.rows.empty());
    for (const auto& row : infoPlume.rows) {
      SCOPED_TRACE("time " + row[0] + " above " + row[1]);
      const std::string k = index(infoPlume.number(row, "standard"));
      const double length = mc.number(metrics, "plume_length_" + k + ":t=" + row[0]);
      expectAgree(infoPlume.number(row, "length"), length, nearlyExact(length));
    }
  }
}

}  // namespace
}  // namespace plumex::test
