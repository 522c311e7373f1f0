// Figures for reports: the pure pieces from tables of worked cases, and the
// words the figures carry (units, scale notes, standards, log labels) read
// from PLplot's own SVG output of the hand-made job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <tuple>

#include "figure_files.hpp"
#include "figures/curve_runs.hpp"
#include "figures/date_axis.hpp"
#include "figures/label_places.hpp"
#include "figures/map_symbols.hpp"
#include "figures/plots.hpp"
#include "figures/png_resolution.hpp"
#include "jobs/site_placement.hpp"
#include "post_fixture.hpp"
#include "tooling/failure.hpp"

namespace plumex::test {
namespace {

using post::decadeLabel;

TEST(FigurePieces, DecadeLabelsReadAsConcentrations) {
  struct Row {
    double value;
    const char* label;
  };
  const Row kRows[] = {{1e-3, "1e-3"}, {0.01, "0.01"},     {0.1, "0.1"},     {1, "1"},       {10, "10"},
                       {100, "100"},   {1e3, "1e3"},       {1e-7, "1e-7"},   {0.03, "0.03"}, {3e-5, "3e-5"},
                       {250, "250"},   {0.0035, "3.5e-3"}, {2.5e4, "2.5e4"}, {99.96, "100"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(decadeLabel(std::log10(row.value)), row.label);
  }
}

TEST(FigurePieces, ExaggerationIsRoundedDownToOneTwoFive) {
  const std::pair<double, double> kRows[] = {{0.3, 1}, {1, 1},   {1.9, 1},   {2, 2},   {4.99, 2},
                                             {17, 10}, {20, 20}, {49.9, 20}, {50, 50}, {120, 100}};
  for (const auto& [natural, expected] : kRows) {
    SCOPED_TRACE(natural);
    EXPECT_EQ(post::verticalExaggeration(natural), expected);
  }
}

TEST(FigurePieces, TitlesWrapAtBlanks) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(post::wrapText("a bb ccc dddd", 6), (Lines{"a bb", "ccc", "dddd"}));
  EXPECT_EQ(post::wrapText("x averyverylongword y", 5), (Lines{"x", "averyverylongword", "y"}));
  EXPECT_EQ(post::wrapText("  two   words ", 80), (Lines{"two words"}));
  EXPECT_EQ(post::wrapText("", 10), (Lines{""}));
}

TEST(FigurePieces, UnitAndSizeTexts) {
  const auto units = post::parseFigureUnits("ft,yr,ug/L");
  ASSERT_TRUE(units);
  EXPECT_EQ(units->length + "|" + units->time + "|" + units->concentration, "ft|yr|ug/L");
  for (const char* bad : {"m,d", "m,,mg/L", "m,d,mg/L,", "m, d,mg/L", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(post::parseFigureUnits(bad));
  }
  EXPECT_EQ(post::parseFigureSize("16.5x9.5"), (std::pair{16.5, 9.5}));
  for (const char* bad : {"16x", "0x10", "250x10", "16X10", "16x10cm", "-1x5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(post::parseFigureSize(bad));
  }
  EXPECT_EQ(post::withUnit("x", "m"), "x (m)");
  EXPECT_EQ(post::withUnit("x", ""), "x");
}

// The map items' expectations come from the placement written out here, not
// from the figures' code: a node (x, y) lies at
//   easting  = E + x sin(azimuth) - y cos(azimuth)
//   northing = N + x cos(azimuth) + y sin(azimuth).
struct MapStep {
  double east, north;
};
MapStep mapStep(double azimuthDegrees, double x, double y) {
  const double a = azimuthDegrees * 3.14159265358979323846 / 180;
  return {x * std::sin(a) - y * std::cos(a), x * std::cos(a) + y * std::sin(a)};
}

TEST(FigurePieces, NorthArrowPointsToGridNorth) {
  // Flow north: north is along +x; flow east: y, to the left of the flow, is north.
  struct Row {
    double azimuth;
    double x, y;  // NaN: only the transform decides
  };
  const double any = std::nan("");
  const Row kRows[] = {{0, 1, 0},    {90, 0, 1},     {180, -1, 0},    {270, 0, -1},    {360, 1, 0},
                       {-90, 0, -1}, {35, any, any}, {135, any, any}, {-20, any, any}, {301.5, any, any}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.azimuth);
    const post::PlanDirection d = post::gridNorth(row.azimuth);
    if (!std::isnan(row.x)) {
      EXPECT_EQ(d.x, row.x);  // exact, so an axis-aligned arrow is drawn straight
      EXPECT_EQ(d.y, row.y);
    }
    // One step along the arrow goes one unit due north on the map.
    const MapStep step = mapStep(row.azimuth, d.x, d.y);
    EXPECT_NEAR(step.east, 0, 1e-12);
    EXPECT_NEAR(step.north, 1, 1e-12);
  }
}

TEST(FigurePieces, MapCoordinatesFollowThePlacement) {
  struct Row {
    double azimuth, x, y;
  };
  const Row kRows[] = {{90, 600, 100}, {90, 0, -100}, {0, 600, 100}, {35, 0, 0},
                       {35, 600, 100}, {35, 0, -100}, {212, -25, 40}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.azimuth) + ": " + std::to_string(row.x) + ", " + std::to_string(row.y));
    const post::MapPlacement site{512300, 5403150, row.azimuth, 32632};
    const post::MapCoordinates at = post::mapPoint(site, row.x, row.y);
    const MapStep step = mapStep(row.azimuth, row.x, row.y);
    EXPECT_NEAR(at.easting, 512300 + step.east, 1e-6);
    EXPECT_NEAR(at.northing, 5403150 + step.north, 1e-6);
  }
  // By hand: flow east keeps the axes, flow north turns y to the west.
  const post::MapCoordinates east = post::mapPoint({1000, 2000, 90, 0}, 600, 100);
  EXPECT_EQ(east.easting, 1600);
  EXPECT_EQ(east.northing, 2100);
  const post::MapCoordinates north = post::mapPoint({1000, 2000, 0, 0}, 600, 100);
  EXPECT_EQ(north.easting, 900);
  EXPECT_EQ(north.northing, 2600);
  EXPECT_EQ(post::mapPositionText({512357.36, -12.34}), "E 512357.4, N -12.3");
}

TEST(FigurePieces, ScaleBarIsARoundFifthOfTheWidth) {
  // A fifth of the width, then the nearest of 1, 2, 5 x 10^k on a log scale:
  // the bounds between them are sqrt(2), sqrt(10) and sqrt(50) times 10^k.
  const std::pair<double, double> kRows[] = {{600, 100},
                                             {200, 50},
                                             {1000, 200},
                                             {25, 5},
                                             {7, 1},
                                             {7.5, 2},
                                             {16, 5},
                                             {15.5, 2},
                                             {49, 10},
                                             {34, 5},
                                             {36, 10},
                                             {0.3, 0.05},
                                             {3e4, 5000},
                                             {2.4e-3, 5e-4},
                                             {0, 0},
                                             {-5, 0},
                                             {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& [width, length] : kRows) {
    SCOPED_TRACE(width);
    EXPECT_DOUBLE_EQ(post::scaleBarLength(width), length);
  }
}

// A PNG of one pixel as PLplot's device writes it: signature, IHDR, IDAT, IEND.
std::string onePixelPng() {
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xFF);
    const std::uint32_t crc = bitwiseCrc(type + data);
    out += type + data;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
  };
  const std::string ihdr("\0\0\0\1\0\0\0\1\x08\x00\0\0\0", 13);  // 1 x 1, 8-bit grey
  const std::string idat("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

TEST(FigurePieces, PngResolutionIsAPhysChunkAfterTheHeader) {
  // The CRC's check value (ISO 3309) and the CRC every PNG's end chunk carries.
  EXPECT_EQ(figures::pngCrc("123456789"), 0xCBF43926u);
  EXPECT_EQ(figures::pngCrc("IEND"), 0xAE426082u);
  // dpi / 0.0254 m, rounded.
  for (const auto& [dpi, perMetre] : {std::pair{300.0, 11811u}, {72.0, 2835u}, {96.0, 3780u}, {150.0, 5906u}}) {
    SCOPED_TRACE(dpi);
    EXPECT_EQ(figures::pixelsPerMetre(dpi), perMetre);
    const auto once = figures::withResolution(onePixelPng(), dpi);
    ASSERT_TRUE(once);
    const PngPage page = pngPage(*once);
    EXPECT_TRUE(page.physAfterIhdr);
    EXPECT_TRUE(page.everyCrcHolds);
    EXPECT_EQ(page.perMetreX, perMetre);
    EXPECT_EQ(page.perMetreY, perMetre);
    // Given again, the resolution replaces the one before.
    const auto twice = figures::withResolution(*once, 300);
    ASSERT_TRUE(twice);
    std::vector<std::string> types;
    for (const PngChunk& c : pngChunks(*twice)) types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
    EXPECT_EQ(pngPage(*twice).perMetreX, 11811u);
  }
  // What is not a PNG, or a PNG cut short, is left alone.
  EXPECT_FALSE(figures::withResolution("<svg></svg>", 300));
  EXPECT_FALSE(figures::withResolution(onePixelPng().substr(0, 40), 300));
}

TEST(FigurePieces, CurvesBreakBelowALogFloorAndAtGaps) {
  using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    std::vector<double> values;
    bool log;
    Runs runs;
  };
  const Row kRows[] = {
      // A breakthrough rising from below the floor of 1e-3: drawn from the floor up only.
      {{0, 1e-6, 1e-3, 0.1, 1, 2}, true, {{2, 6}}},
      // The same on a linear axis is drawn whole.
      {{0, 1e-6, 1e-3, 0.1, 1, 2}, false, {{0, 6}}},
      // A dip below the floor breaks the curve in two; a lone value between gaps draws nothing.
      {{1, 2, 1e-5, 3, 4, nan, 5, nan}, true, {{0, 2}, {3, 5}}},
      {{nan, nan}, false, {}},
      {{}, true, {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(::testing::PrintToString(row.values));
    EXPECT_EQ(figures::curveRuns(row.values, row.log, 1e-3), row.runs);
  }
}

TEST(FigurePieces, WellLabelsMoveByLinesUntilClear) {
  // Labels 10 mm wide on lines 3 mm high, placed in turn.
  struct Row {
    std::vector<figures::LabelPlace> labels;
    std::vector<double> shifts;
  };
  const Row kRows[] = {
      // Apart: none moves.
      {{{0, 0, 10}, {0, 20, 10}, {30, 0, 10}}, {0, 0, 0}},
      // Half a line apart: the second goes a line up, clear of the first.
      {{{0, 0, 10}, {5, 1.5, 10}}, {0, 3}},
      // Three on one spot: up a line, then down a line.
      {{{0, 0, 10}, {0, 0, 10}, {0, 0, 10}}, {0, 3, -3}},
      // Side by side without touching: none moves.
      {{{0, 0, 10}, {10, 0, 10}}, {0, 0}},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(figures::labelShifts(row.labels, 3), row.shifts);
  }
}

TEST(FigurePieces, DateAxesTickOnYearsOrMonths) {
  struct Row {
    const char* origin;
    double t0, t1;
    std::string title;
    std::vector<std::pair<double, std::string>> ticks;  // days since the origin, counted on the calendar
  };
  const Row kRows[] = {
      // Ten years from 2020 (a leap year): every second year.
      {"2020-01-01",
       0,
       3652.5,
       "date (year)",
       {{0, "2020"}, {731, "2022"}, {1461, "2024"}, {2192, "2026"}, {2922, "2028"}}},
      // One year: every second month, the first of each.
      {"2021-01-01",
       0,
       365,
       "date (year-month)",
       {{0, "2021-01"},
        {59, "2021-03"},
        {120, "2021-05"},
        {181, "2021-07"},
        {243, "2021-09"},
        {304, "2021-11"},
        {365, "2022-01"}}},
      // An origin inside a year: the first tick is the next first of January.
      {"1995-06-15",
       0,
       2000,
       "date (year)",
       {{200, "1996"}, {566, "1997"}, {931, "1998"}, {1296, "1999"}, {1661, "2000"}}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.origin);
    const jobs::JobClock clock(*jobs::daysSinceEpoch(row.origin), 1);
    const figures::DateTicks ticks = figures::dateTicks(clock, row.t0, row.t1);
    EXPECT_EQ(ticks.title, row.title);
    ASSERT_EQ(ticks.ticks.size(), row.ticks.size());
    for (std::size_t k = 0; k < row.ticks.size(); ++k) {
      EXPECT_NEAR(ticks.ticks[k].time, row.ticks[k].first, 1e-9);
      EXPECT_EQ(ticks.ticks[k].label, row.ticks[k].second);
    }
  }
}

using ReportFigures = FinishedJobFixture;

TEST_F(ReportFigures, PngFiguresStateTheirResolutionAndFitAColumn) {
  post::PlotOptions o;
  o.units = {"m", "d", "mg/L"};
  // 16 cm is 1890 pixels at 300 dpi (the default) and 945 at 150.
  for (const auto& [dpi, width, perMetre] : {std::tuple{300.0, 1890u, 11811u}, {150.0, 945u, 5906u}}) {
    SCOPED_TRACE(dpi);
    o.dpi = dpi;
    const auto written = post::plotJob(readResults(stem()), stem(), o);
    ASSERT_EQ(written.size(), 5u);
    for (const std::string& name : written) {
      SCOPED_TRACE(name);
      const PngPage page = pngPage(readFile(name));
      EXPECT_EQ(page.width, width);
      EXPECT_TRUE(page.physAfterIhdr);
      EXPECT_TRUE(page.everyCrcHolds);
      EXPECT_EQ(page.perMetreX, perMetre);
      EXPECT_EQ(page.perMetreY, perMetre);
    }
  }
}

// A job with a [time] origin: the curves' time axis in dates, the maps'
// titles with the date of their time. The job's times run 0 to 20 d
// (2026-02-20 to 2026-03-12), its first distribution at 5 d (2026-02-25).
TEST_F(ReportFigures, ATimeOriginPutsDatesOnTheTimeAxes) {
  Results results = readResults(stem());
  results.labels.timeOrigin = "2026-02-20";
  results.labels.timeUnit = "d";
  post::PlotOptions o;
  o.format = "svg-plain";
  o.units = {"m", "d", "mg/L"};
  post::plotJob(results, stem(), o);
  const std::string curves = "\n" + svgText(readFile(file("_btc.svg")));
  for (const char* line : {"\ndate (year-month)\n", "\n2026-03\n"})
    EXPECT_NE(curves.find(line), std::string::npos) << line << " in\n" << curves;
  EXPECT_EQ(curves.find("\ntime (d)\n"), std::string::npos) << curves;
  std::string plan = svgText(readFile(file("_plan_01.svg")));
  std::replace(plan.begin(), plan.end(), '\n', ' ');
  EXPECT_NE(plan.find("time 5 d (2026-02-25)"), std::string::npos) << plan;
}

TEST_F(ReportFigures, EveryAxisTitleCarriesItsUnit) {
  post::PlotOptions o;
  o.format = "svg-plain";
  o.units = {"m", "d", "mg/L"};
  for (const bool log : {false, true}) {
    o.log = log;
    for (const std::string& name : post::plotJob(readResults(stem()), stem(), o)) {
      SCOPED_TRACE(name);
      const std::vector<std::string> titles = axisTitles(svgText(readFile(name)));
      EXPECT_GE(titles.size(), 2u);
      for (const std::string& title : titles) EXPECT_TRUE(carriesUnit(title)) << title;
    }
  }
}

TEST_F(ReportFigures, CarryUnitsScalesAndStandards) {
  post::PlotOptions o;
  o.format = "svg-plain";
  o.units = {"m", "d", "mg/L"};
  o.standards = {1500};
  o.scale = post::ColourScale::Shared;
  const auto written = post::plotJob(readResults(stem()), stem(), o);
  ASSERT_EQ(written.size(), 5u);
  // Titles may wrap: words are looked for with the lines joined.
  auto joined = [](std::string text) { return std::replace(text.begin(), text.end(), '\n', ' '), text; };
  const std::string btc = joined(svgText(readFile(file("_btc.svg"))));
  for (const char* words : {"time (d)", "concentration (mg/L)", "standard 1500 mg/L", "(5, 0, 5 m)"}) {
    EXPECT_NE(btc.find(words), std::string::npos) << words << " in\n" << btc;
  }
  const std::string plan = joined(svgText(readFile(file("_plan_02.svg"))));
  for (const char* words : {"x (m)", "y (m)", "concentration (mg/L)", "z = 4 m", "time 12.5 d", "shared by all times",
                            "standard 1500 mg/L"}) {
    EXPECT_NE(plan.find(words), std::string::npos) << words << " in\n" << plan;
  }
  // 20 m by 4 m fills a 16 x 10 cm page below its titles at twice its height.
  const std::string section = joined(svgText(readFile(file("_section_01.svg"))));
  EXPECT_NE(section.find("z (m)"), std::string::npos) << section;
  EXPECT_NE(section.find("vertical exaggeration 2x"), std::string::npos) << section;

  o.trueScale = true;
  o.log = true;
  o.floor = 1;
  post::plotJob(readResults(stem()), stem(), o);
  EXPECT_NE(joined(svgText(readFile(file("_section_01.svg")))).find("true scale"), std::string::npos);
  // Log colour bar from 1 to the largest value, about 2224: labelled 1, 10, 100, 1e3.
  const std::string logPlan = svgText(readFile(file("_plan_02.svg")));
  for (const char* label : {"\n1\n", "\n10\n", "\n100\n", "\n1e3\n"}) {
    EXPECT_NE(logPlan.find(label), std::string::npos) << label << " in\n" << logPlan;
  }
}

TEST_F(ReportFigures, PlansOnASiteCarryNorthArrowScaleBarAndMapCoordinates) {
  auto joined = [](std::string text) { return std::replace(text.begin(), text.end(), '\n', ' '), text; };
  auto has = [](const std::string& text, const std::string& words) { return text.find(words) != std::string::npos; };
  post::PlotOptions o;
  o.format = "svg-plain";
  o.units = {"m", "d", "mg/L"};
  post::plotJob(readResults(stem()), stem(), o);
  // Without a site: a scale bar (the plan is 20 m wide, a fifth is 4: 5 m),
  // but no north arrow and no map coordinates.
  const std::string plain = svgText(readFile(file("_plan_01.svg")));
  EXPECT_TRUE(has(plain, "\n5 m\n")) << plain;
  EXPECT_FALSE(has(plain, "\nN\n")) << plain;
  EXPECT_FALSE(has(joined(plain), "EPSG")) << plain;
  EXPECT_FALSE(has(joined(plain), "Map coordinates")) << plain;

  o.site = post::MapPlacement{512300, 5403150, 35, 32633};
  post::plotJob(readResults(stem()), stem(), o);
  const std::string plan = svgText(readFile(file("_plan_01.svg")));
  EXPECT_TRUE(has(plan, "\nN\n")) << plan;
  EXPECT_TRUE(has(plan, "\n5 m\n")) << plan;
  EXPECT_TRUE(has(joined(plan), "Map coordinates, EPSG:32633 (m): source centre E 512300.0, N 5403150.0")) << plan;
  // The plan spans x 0 to 20 and y -5 to 5.
  for (const auto& [corner, x, y] : {std::tuple{"lower left corner", 0.0, -5.0}, {"upper right corner", 20.0, 5.0}}) {
    const MapStep step = mapStep(35, x, y);
    char expected[96];
    std::snprintf(expected, sizeof expected, "%s E %.1f, N %.1f", corner, 512300 + step.east, 5403150 + step.north);
    EXPECT_TRUE(has(joined(plan), expected)) << expected << " in\n" << plan;
  }
  // Sections keep their own items only.
  EXPECT_FALSE(has(svgText(readFile(file("_section_01.svg"))), "\nN\n"));
}

TEST_F(ReportFigures, SiteFileOfPlotAndReport) {
  writeFile(dir / "site.toml", "[site]\neasting = 1000\nnorthing = 2000\nazimuth = 90\nepsg = 32633\n");
  ASSERT_EQ(post({"report", stem(), "--no-check", "--units", "m,d,mg/L", "--site", (dir / "site.toml").string()}), 0)
      << err;
  const std::string html = readFile(file("_report.html"));
  EXPECT_NE(html.find("<h3>Placement on the site</h3>"), std::string::npos);
  // The report's figures are plot's (inline PNG): their text read from plot's own SVG with the same site.
  post::PlotOptions o;
  o.format = "svg-plain";
  o.units = {"m", "d", "mg/L"};
  o.site = jobs::readSiteFile(dir / "site.toml");
  post::plotJob(readResults(stem()), stem(), o);
  const std::string figures = svgText(readFile(file("_plan_01.svg")));
  EXPECT_NE(figures.find("\nN\n"), std::string::npos) << figures;
  // Flow east keeps the axes: the upper right corner (20, 5) is at E 1020, N 2005.
  std::string text = figures;
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_NE(text.find("upper right corner E 1020.0, N 2005.0"), std::string::npos) << text;
  EXPECT_NE(text.find("EPSG:32633"), std::string::npos) << text;

  ASSERT_EQ(post({"plot", stem(), "--site", (dir / "site.toml").string()}), 0) << err;
  EXPECT_EQ(post({"plot", stem(), "--site", (dir / "none.toml").string()}), 2);
  writeFile(dir / "bad.toml", "[site]\neasting = 1000\nnorthing = 2000\n");
  EXPECT_EQ(post({"report", stem(), "--no-check", "--site", (dir / "bad.toml").string()}), 1);
  EXPECT_EQ(err, "plumex: " + (dir / "bad.toml").string() +
                     ":1: site.azimuth is missing: [site] places the source centre (easting, northing) and the flow "
                     "direction (azimuth)\n");
}

TEST_F(ReportFigures, StandardsMustBeConcentrations) {
  post::PlotOptions o;
  o.standards = {0};
  try {
    post::plotJob(readResults(stem()), stem(), o);
    ADD_FAILURE() << "a standard of 0 was accepted";
  } catch (const tooling::Failure& e) {
    EXPECT_STREQ(e.what(), "a standard must be a concentration above 0, not 0");
    EXPECT_EQ(e.status(), tooling::USAGESTATUS);
  }
}

}  // namespace
}  // namespace plumex::test
