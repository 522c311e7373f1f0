// Figures for reports: the pure pieces from tables of worked cases, and the
// words the figures carry (units, scale notes, standards, log labels) read
// from PLplot's own SVG output of the hand-made job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "post/plots.hpp"
#include "records/run_stop.hpp"
#include "post_fixture.hpp"

namespace plumex::test {
namespace {

using post::decadeLabel;

TEST(FigurePieces, DecadeLabelsReadAsConcentrations) {
  struct Row {
    double value;
    const char* label;
  };
  const Row kRows[] = {{1e-3, "1e-3"}, {0.01, "0.01"}, {0.1, "0.1"},   {1, "1"},          {10, "10"},
                       {100, "100"},   {1e3, "1e3"},   {1e-7, "1e-7"}, {0.03, "0.03"},    {3e-5, "3e-5"},
                       {250, "250"},   {0.0035, "3.5e-3"}, {2.5e4, "2.5e4"}, {99.96, "100"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(decadeLabel(std::log10(row.value)), row.label);
  }
}

TEST(FigurePieces, ExaggerationIsRoundedDownToOneTwoFive) {
  const std::pair<double, double> kRows[] = {{0.3, 1},  {1, 1},   {1.9, 1},   {2, 2},     {4.99, 2},
                                             {17, 10},  {20, 20}, {49.9, 20}, {50, 50},   {120, 100}};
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

// The text of an SVG figure of PLplot's svg device, which writes every
// character as a reference (&#x4c;) inside <tspan> elements.
std::string svgText(const std::string& svg) {
  static const std::regex kSpan(R"(<tspan[^>]*>([^<]*)</tspan>)");
  static const std::regex kReference(R"(&#x([0-9a-fA-F]+);)");
  std::string text;
  for (std::sregex_iterator it(svg.begin(), svg.end(), kSpan), end; it != end; ++it) {
    const std::string span = (*it)[1];
    for (std::sregex_iterator c(span.begin(), span.end(), kReference); c != end; ++c) {
      const unsigned code = static_cast<unsigned>(std::stoul((*c)[1], nullptr, 16));
      text += code < 0x80 ? static_cast<char>(code) : '?';
    }
    text += '\n';
  }
  return text;
}

using ReportFigures = FinishedJobFixture;

TEST_F(ReportFigures, CarryUnitsScalesAndStandards) {
  post::PlotOptions o;
  o.format = "svg-plain";
  o.units = {"m", "d", "mg/L"};
  o.standards = {1500};
  o.scale = post::ColourScale::Shared;
  const auto written = post::plotJob(post::readFinishedJob(stem()), o);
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
  post::plotJob(post::readFinishedJob(stem()), o);
  EXPECT_NE(joined(svgText(readFile(file("_section_01.svg")))).find("true scale"), std::string::npos);
  // Log colour bar from 1 to the largest value, about 2224: labelled 1, 10, 100, 1e3.
  const std::string logPlan = svgText(readFile(file("_plan_02.svg")));
  for (const char* label : {"\n1\n", "\n10\n", "\n100\n", "\n1e3\n"}) {
    EXPECT_NE(logPlan.find(label), std::string::npos) << label << " in\n" << logPlan;
  }
}

TEST_F(ReportFigures, StandardsMustBeConcentrations) {
  post::PlotOptions o;
  o.standards = {0};
  EXPECT_THROW(post::plotJob(post::readFinishedJob(stem()), o), records::RunStop);
}

}  // namespace
}  // namespace plumex::test
