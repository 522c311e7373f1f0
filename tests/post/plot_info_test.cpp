// plumex plot and info on the hand-made job: the figures are written and
// are real files of their format (their pixels are looked at by people, not
// here), and the summary's numbers follow from the fixture's known values.
#include <gtest/gtest.h>

#include <algorithm>

#include "post_fixture.hpp"

namespace plumex::test {
namespace {

using PlotAndInfo = FinishedJobFixture;

TEST_F(PlotAndInfo, FiguresAreWrittenInEachFormat) {
  struct Format {
    const char* name;
    std::string signature;
  };
  const Format kFormats[] = {{"png", "\x89PNG\r\n\x1a\n"}, {"svg", "<?xml"}, {"pdf", "%PDF"}};
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(post({"plot", stem(), "--format", f.name}), 0) << err;
    for (const char* figure : {"_btc", "_plan_01", "_section_01", "_plan_02", "_section_02"}) {
      const std::string bytes = readFile(file(figure + std::string(".") + f.name));
      EXPECT_EQ(bytes.substr(0, f.signature.size()), f.signature) << figure;
      EXPECT_GT(bytes.size(), 5000u) << figure << " is nearly empty";
      EXPECT_NE(out.find(file(figure + std::string(".") + f.name).string()), std::string::npos) << out;
    }
  }
}

TEST_F(PlotAndInfo, LogScaleAndChosenLayerAreAccepted) {
  ASSERT_EQ(post({"plot", stem(), "--log", "--floor", "1e-3", "--z", "4"}), 0) << err;
  EXPECT_GT(readFile(file("_plan_02.png")).size(), 5000u);
}

TEST_F(PlotAndInfo, BadOptionsEndWithStatusTwo) {
  for (std::vector<std::string> args : {std::vector<std::string>{"plot", stem(), "--format", "bmp"},
                                        {"plot", stem(), "--log", "--floor", "0"},
                                        {"info"},
                                        {"draw", stem()},
                                        {}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    EXPECT_EQ(post(args), 2);
    EXPECT_FALSE(err.empty());
  }
  EXPECT_EQ(post({"--help"}), 0);
  EXPECT_NE(out.find("export"), std::string::npos) << out;
}

// A number that is not finite would turn every check against it into a pass
// (NaN compares false), so every numeric option refuses it, naming the option
// and the value as typed; a range is stated in short numbers.
TEST_F(PlotAndInfo, NumericOptionsTakeFiniteNumbersOnly) {
  struct Case {
    std::vector<std::string> args;
    const char* message;  // after "plumex: ", before " (see plumex --help)"
  };
  const Case cases[] = {
      {{"check", "JOB", "--tol", "nan"}, "--tol: nan is not a finite number"},
      {{"check", "JOB", "--tol", "inf"}, "--tol: inf is not a finite number"},
      {{"check", "JOB", "--tol", "-1"}, "--tol: -1 must be above 0"},
      {{"check", "JOB", "--floor", "NaN"}, "--floor: NaN is not a finite number"},
      {{"check", "JOB", "--floor", "-1e-9"}, "--floor: -1e-9 must be 0 or above"},
      {{"info", "JOB", "--standard", "nan"}, "--standard: nan is not a finite number"},
      {{"info", "JOB", "--standard", "1", "--standard", "1e999"}, "--standard: 1e999 is not a finite number"},
      {{"info", "JOB", "--above", "nan"}, "--above: nan is not a finite number"},
      {{"info", "JOB", "--above", "-inf"}, "--above: -inf is not a finite number"},
      {{"info", "JOB", "--standard", "1", "--exact", "--z", "nan"}, "--z: nan is not a finite number"},
      {{"export", "JOB", "--gis", "--standard", "nan"}, "--standard: nan is not a finite number"},
      {{"plot", "JOB", "--z", "nan"}, "--z: nan is not a finite number"},
      {{"plot", "JOB", "--log", "--floor", "inf"}, "--floor: inf is not a finite number"},
      {{"plot", "JOB", "--standard", "nan"}, "--standard: nan is not a finite number"},
      {{"plot", "JOB", "--dpi", "nan"}, "--dpi: nan is not a finite number"},
      {{"plot", "JOB", "--dpi", "2000"}, "--dpi: 2000 must be from 30 to 1200"},
      {{"plot", "JOB", "--dpi", "x"}, "--dpi: x is not a number"},
      {{"report", "JOB", "--tol", "nan"}, "--tol: nan is not a finite number"},
      {{"report", "JOB", "--z", "inf"}, "--z: inf is not a finite number"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("JOB"), stem());
    SCOPED_TRACE(c.message);
    EXPECT_EQ(post(args), 2);
    EXPECT_EQ(err, "plumex: " + std::string(c.message) + " (see plumex --help)\n");
    EXPECT_EQ(out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(file("_btc.png")));
}

// A title in Latin-1, as older input files hold it, is decoded once: the
// figures draw it without a word from PLplot, the report (UTF-8) and info
// show it as text, its control characters escaped on the terminal.
TEST_F(PlotAndInfo, OldTitlesAreDecodedWhereverTheyAreShown) {
  std::string input = kFixtureInput;
  input.replace(0, input.find('\r'),
                "D\xE9"
                "charge \x1B"
                "[1m: tiny grid");
  writeFile(file(".INP"), input);
  ASSERT_EQ(post({"plot", stem()}), 0) << err;
  EXPECT_EQ(err, "");
  ASSERT_EQ(post({"info", stem()}), 0) << err;
  EXPECT_NE(out.find("program Plumex1: D\xC3\xA9"
                     "charge \\x1b[1m: tiny grid\n"),
            std::string::npos)
      << out;
  ASSERT_EQ(post({"report", stem(), "--no-check"}), 0) << err;
  EXPECT_EQ(err, "");
  const std::string html = readFile(file("_report.html"));
  EXPECT_NE(html.find("<title>JOB: D\xC3\xA9"
                      "charge \xEF\xBF\xBD"
                      "[1m: tiny grid</title>"),
            std::string::npos);
  // The title block, decoded the same way (the figures are inline PNG).
  EXPECT_NE(html.find("<tr><td>Site</td><td>D\xC3\xA9"
                      "charge \xEF\xBF\xBD"
                      "[1m: tiny grid</td></tr>"),
            std::string::npos);
}

TEST_F(PlotAndInfo, SummaryGivesRangeAndPlumeExtentPerTime) {
  // Time n holds n*1000 + k*100 + j*10 + i + 0.501: above 2200 lie only the six
  // nodes of the top layer (z = 4) at the second time.
  ASSERT_EQ(post({"info", stem(), "--above", "2200"}), 0) << err;
  EXPECT_NE(out.find("program Plumex1: Post fixture: tiny grid, six wells\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Grid: 3 x 2 x 2 nodes"), std::string::npos) << out;
  EXPECT_NE(out.find("time 5: min 1111.501, max 1223.501; no node above\n"), std::string::npos) << out;
  EXPECT_NE(out.find("time 12.5: min 2111.501, max 2223.501; 6 nodes above, x 0 to 20, y -5 to 5, z 4 to 4\n"),
            std::string::npos)
      << out;

  // By default the threshold is 1% of the largest value to two digits, 22: every node.
  ASSERT_EQ(post({"info", stem()}), 0) << err;
  EXPECT_NE(out.find("Plume: nodes above 22 ("), std::string::npos) << out;
  EXPECT_NE(out.find("time 5: min 1111.501, max 1223.501; 12 nodes above, x 0 to 20, y -5 to 5, z 0 to 4\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace plumex::test
