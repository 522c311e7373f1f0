// The figures of a fit, read back from PLplot's SVG (units on every axis,
// captions that name the markers drawn, dates with a [time] origin) and as
// PNG (a 16 cm width that states its resolution).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "figure_files.hpp"
#include "fit/job_fit.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/plumex.hpp"
#include "run_fit.hpp"

namespace plumex::fit {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FitFigures : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(fs::path(PLUMEX_TEST_DATA_DIR) / "SITE.toml", folder_ / "SITE.toml");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The job's own values at its wells every 50 d to 1000 d, and a fit of
  // its conductivity from them.
  int fit(const figures::FigureStyle& style) {
    const Job job = jobs::JobDefinition::fromToml(folder_ / "SITE.toml").derive();
    std::vector<Point> wells;
    for (int j = 0; j < job.values.NOBS; ++j)
      wells.push_back({job.values.XOBS[j], job.values.YOBS[j], job.values.ZOBS[j]});
    std::vector<double> times;
    for (int k = 1; k <= 20; ++k) times.push_back(50.0 * k);
    const std::vector<double> c = breakthrough(job, wells, times);
    std::ofstream csv(folder_ / "wells.csv");
    csv.precision(17);
    csv << "well,time,concentration\n";
    for (std::size_t w = 0; w < wells.size(); ++w)
      for (std::size_t k = 0; k < times.size(); ++k)
        csv << "MW-" << w + 1 << ',' << times[k] << ',' << c[w * times.size() + k] << '\n';
    csv.close();
    std::ofstream(folder_ / "f.toml") << "job = \"SITE.toml\"\nobservations = \"wells.csv\"\nstarts = 1\n[estimate]\n"
                                         "hydraulic_conductivity = { initial = \"5 m/d\", min = \"0.5 m/d\", max = "
                                         "\"50 m/d\", log = true }\n";
    std::ostringstream console, errors;
    const int status = test::commandStatus(errors, [&] {
      fitJob({folder_ / "f.toml", folder_ / "out", false, 1, true}, console, style);
    });
    EXPECT_EQ(errors.str(), "");
    return status;
  }

  std::string text(const char* name) const { return "\n" + test::svgText(fileText(folder_ / "out" / name)); }

  // One folder per test and process: ctest runs the tests side by side.
  fs::path folder_ =
      fs::temp_directory_path() /
      ("plumex_fit_figures_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
       std::to_string(::getpid()));
};

TEST_F(FitFigures, AxesCarryUnitsAndCaptionsNameTheMarkers) {
  figures::FigureStyle svg;
  svg.svg = true;
  ASSERT_EQ(fit(svg), 0);
  for (const char* name : {"fit_breakthrough.svg", "fit_observed_fitted.svg", "fit_residuals.svg"}) {
    SCOPED_TRACE(name);
    const auto titles = test::axisTitles(text(name));
    EXPECT_EQ(titles.size(), 2u);
    for (const std::string& title : titles) EXPECT_TRUE(test::carriesUnit(title)) << title;
  }
  // The log residuals' breakthrough: measured values as filled circles,
  // non-detects as open diamonds (PLplot's symbols 17 and 11).
  const std::string curves = text("fit_breakthrough.svg");
  for (const char* line : {"\ntime (d)\n", "\nconcentration (mg/L), log scale\n",
                           "\nlines: fitted; filled circles: measured; open diamonds: non-detects at their limit\n"})
    EXPECT_NE(curves.find(line), std::string::npos) << line << " in\n" << curves;
  EXPECT_EQ(curves.find("triangle"), std::string::npos) << curves;

  // With a [time] origin, dates: 50 d to 1000 d from 2024-01-01 is 2024-02 to
  // 2026-09, ticked every sixth month.
  std::ofstream(folder_ / "SITE.toml", std::ios::app) << "\n[time]\norigin = 2024-01-01\n";
  ASSERT_EQ(fit(svg), 0);
  for (const char* name : {"fit_breakthrough.svg", "fit_residuals.svg"}) {
    const std::string dated = text(name);
    for (const char* line : {"\ndate (year-month)\n", "\n2024-07\n", "\n2025-01\n", "\n2026-07\n"})
      EXPECT_NE(dated.find(line), std::string::npos) << name << ": " << line << " in\n" << dated;
  }
}

TEST_F(FitFigures, PngsFitASixteenCentimetreColumnAtTheirResolution) {
  for (const auto& [dpi, width, perMetre] : {std::tuple{300.0, 1890u, 11811u}, {600.0, 3780u, 23622u}}) {
    SCOPED_TRACE(dpi);
    figures::FigureStyle png;
    png.dpi = dpi;
    ASSERT_EQ(fit(png), 0);
    for (const char* name : {"fit_breakthrough.png", "fit_observed_fitted.png", "fit_residuals.png"}) {
      SCOPED_TRACE(name);
      const test::PngPage page = test::pngPage(fileText(folder_ / "out" / name));
      EXPECT_EQ(page.width, width);
      EXPECT_TRUE(page.physAfterIhdr);
      EXPECT_TRUE(page.everyCrcHolds);
      EXPECT_EQ(page.perMetreX, perMetre);
      EXPECT_EQ(page.perMetreY, perMetre);
    }
  }
}

}  // namespace
}  // namespace plumex::fit
