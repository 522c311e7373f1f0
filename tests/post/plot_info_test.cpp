// plumex plot and info on the hand-made job: the figures are written and
// are real files of their format (their pixels are looked at by people, not
// here), and the summary's numbers follow from the fixture's known values.
#include <gtest/gtest.h>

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
