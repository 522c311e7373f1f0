/*
 * Checks the text outputs of a calibration: the estimates and residuals CSV files, the report text
 * and, when built with figures, the PNG figures. Each test builds a Fitted, which calibrates the
 * ADE test model on synthetic observations with the first row turned into a non-detect. It then
 * reads the produced text back and compares it, field by field, with the calibration's own numbers
 * and the parameters' settings. The figures test draws fit and history figures into a WholeFolder
 * and commits it before checking that each named file exists.
 */
#include "fit/fit_output.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ade_model.hpp"
#ifdef PLUMEX_FIT_FIGURES
#include "fit/figures.hpp"
#endif

namespace plumex::fit {
namespace {

// std::getline drops each newline and adds no empty line after a trailing one, so the count is the
// number of rows plus the header.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Fitted {
  // The residuals test expects 60 rows from these observations and the report 60 values.
  Observations o = testing::adeObservations({0.5, 5.0, 100.0}, 0.1, 4);
  std::vector<Parameter> parameters = testing::adeParameters();
  Calibration c;
  Fitted() {
    o.rows[0].nonDetect = true;  // the first value becomes a non-detect far above the model
    o.rows[0].value = 1e3;
    CalibrationSettings s;
    // Log-scale residuals with a floor from defaultFloor(o), taken after the edits above so the
    // non-detect row is part of what the floor is computed from.
    s.residuals = {Scale::log, defaultFloor(o)};
    s.search.starts = 3;
    // calibrate gets a factory rather than a model; the lambda captures this and builds each model
    // from o.
    c = calibrate([this] { return std::make_unique<testing::AdeModel>(o); }, o, parameters, s);
  }
};

TEST(FitOutput, CsvFilesReadBackToTheSameDoubles) {
  Fitted f;
  auto lines = splitLines(estimatesCsv(f.c, f.parameters));
  // A header plus one row per parameter: 3 parameters give 4 lines.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "name,estimate,se,lower95,upper95,initial,min,max");
  for (std::size_t i = 0; i < 3; ++i) {
    std::istringstream row(lines[i + 1]);
    std::string name, field;
    std::getline(row, name, ',');
    EXPECT_EQ(name, f.parameters[i].name);
    std::vector<double> values;
    while (std::getline(row, field, ',')) values.push_back(std::strtod(field.c_str(), nullptr));
    ASSERT_EQ(values.size(), 7u);
    const Estimate& e = f.c.estimates[i];
    EXPECT_EQ(values, (std::vector<double>{e.value, e.se, e.lower95, e.upper95, f.parameters[i].initial,
                                           f.parameters[i].min, f.parameters[i].max}));
  }
  auto residuals = splitLines(residualsCsv(f.c, f.o));
  // 60 observation rows plus the header.
  ASSERT_EQ(residuals.size(), 61u);
  EXPECT_EQ(residuals[0], "line,well,x,y,z,time,observed,nondetect,modelled,weight,residual");
  EXPECT_EQ(residuals[1].substr(0, 4), "2,,2");
  // The observed 1000 set in Fitted, followed by the non-detect flag 1.
  EXPECT_NE(residuals[1].find(",1000,1,"), std::string::npos);
  // The last field of row 5 is the residual of observation index 4, compared exactly.
  EXPECT_EQ(std::strtod(residuals[5].substr(residuals[5].rfind(',') + 1).c_str(), nullptr), f.c.residuals[4]);
}

TEST(FitOutput, ReportStatesTheFloorTheStatisticsAndTheOptima) {
  Fitted f;
  ReportContext x;
  x.version = "2.1";
  x.fitFile = "site.toml";
  x.jobFile = "SITE.INP";
  x.observationsFile = "m.csv";
  x.keys = {"V", "ALPHAL", "source.factor"};
  x.units = {"m/d", "m", ""};
  x.concentrationUnit = "mg/L";
  x.residuals = {Scale::log, 2.5e-4};
  x.starts = 3;
  const std::string report = reportText(f.c, f.parameters, f.o, x);
  // The 56 degrees of freedom match 60 values less the 1 non-detect less the 3 estimates.
  for (const char* expected :
       {"plumex fit 2.1: site.toml\n", "60 values, 1 non-detects", "floor 0.00025 mg/L\n", "C0 (source.factor)",
        "Student's t, 56 degrees of freedom, scaled by the residual variance",
        "Non-detects above their limit: 0 of 1\n", "AIC: ", "RMSE: ", "Optima (best first):\n  1. objective "}) {
    EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
  }
}

// An estimate whose initial value was typed in another unit than the job's is
// also given in that unit (1 ft = 0.3048 m); one typed bare or in the job's
// unit is not.
TEST(FitOutput, ReportGivesAnEstimateInTheUnitOfItsInitialValue) {
  Fitted f;
  ReportContext x;
  x.keys = {"V", "ALPHAL", "source.factor"};
  x.units = {"m/d", "m", ""};
  // Only "1 ft/d" is in a unit other than the job's m/d, so only V gets the extra line; "10 m" is
  // in the job's unit and "1" is bare.
  x.initialTexts = {"1 ft/d", "10 m", "1"};
  const std::string report = reportText(f.c, f.parameters, f.o, x);
  // Six significant digits, so the expected text is built the same way as the report's.
  const auto shown = [](double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return std::string(text);
  };
  const Estimate& v = f.c.estimates[0];
  const std::string label = "    in ft/d, as its initial";
  const std::size_t at = report.find(label), end = report.find('\n', at);
  ASSERT_NE(at, std::string::npos) << report;
  std::istringstream line(report.substr(at + label.size(), end - at - label.size()));
  std::vector<std::string> fields;
  for (std::string field; line >> field;) fields.push_back(field);
  // Metres per day to feet per day: 0.3048 m/d shows as 1 ft/d.
  EXPECT_EQ(fields, (std::vector<std::string>{shown(v.value / 0.3048), shown(v.se / 0.3048), shown(v.lower95 / 0.3048),
                                              shown(v.upper95 / 0.3048), "ft/d"}));
  // Searching past the end of the first such line finds no second one, so ALPHAL and the source
  // factor get no line in another unit.
  EXPECT_EQ(report.find(", as its initial", end), std::string::npos) << report;
}

#ifdef PLUMEX_FIT_FIGURES
TEST(Figures, EveryFigureIsAPng) {
  Fitted f;
  // Three wells of 20 rows each cover the 60 observation rows in order, w * 20 + k.
  std::vector<WellSeries> wells(3);
  for (std::size_t w = 0; w < 3; ++w) {
    wells[w].label = "well " + std::to_string(w + 1);
    for (std::size_t k = 0; k < 20; ++k) wells[w].rows.push_back(w * 20 + k);
    // 40 model times from 25 d to 1000 d.
    for (int k = 1; k <= 40; ++k) {
      wells[w].times.push_back(25.0 * k);
      wells[w].fitted.push_back(testing::ogataBanks(f.o.rows[w * 20].point.x, 25.0 * k, f.c.estimates[0].value,
                                                    f.c.estimates[1].value, f.c.estimates[2].value));
    }
  }
  const auto target = std::filesystem::temp_directory_path() / "plumex_fit_figures_test";
  // Removes what an earlier run of this test left, so only this run's files are checked.
  std::filesystem::remove_all(target);
  tooling::WholeFolder folder(target, "plumex fit figures test");
  HistoryEstimate h;
  h.concentration = {1, 2, 0};
  h.lower95 = {0.5, 1.5, 0};
  h.upper95 = {1.5, 2.5, 0.3};
  h.lcurve = {{1e-3, 1, 10, 5}, {1e-2, 2, 5, 3}, {1e-1, 4, 1, 6}};
  h.lambda = 1e-2;
  auto names = drawFitFigures(wells, f.o, f.c, Scale::log, "ADE", folder);
  for (const auto& name : drawHistoryFigures(h, {0, 100, 200}, 400, "ADE", folder)) names.push_back(name);
  // The fit figures and the history figures together.
  ASSERT_EQ(names.size(), 5u);
  folder.commit();  // checks that every figure is a whole PNG
  for (const auto& name : names) EXPECT_TRUE(std::filesystem::is_regular_file(target / name)) << name;
  // Leaves no test folder behind in the temporary directory.
  std::filesystem::remove_all(target);
}
#endif

}  // namespace
}  // namespace plumex::fit
