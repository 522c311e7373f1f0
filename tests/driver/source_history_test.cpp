/*
 * Runs runSourceStage for the four programs against an in-memory listing and checks two results:
 * the source section it writes and the steps it returns. Each step is a pair of start time and
 * concentration change. runStage catches RunStop, so a refused source yields its message together
 * with the lines written before the stop. Points given to plumex3 become a constructed histogram
 * whose later steps start midway between consecutive points. Intervals given to plumex4 start at
 * the listed times, and plumex1 and plumex2 return no steps.
 */
#include "driver/source_history.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../programs/harness.hpp"
#include "../programs/standard_job.hpp"
#include "records/text_output.hpp"

namespace plumex {
namespace {

using test::operator+;

// Ten blanks that begin each indented listing line.
const std::string T(10, ' ');

struct Stage {
  std::string listing;
  // Stays "(no stop)" unless runSourceStage throws RunStop, so a single string comparison covers
  // both outcomes.
  std::string stop = "(no stop)";
  std::vector<std::pair<double, double>> steps;  // (tStart, dConc)
};

Stage runStage(const ProblemData& p, const Program& program) {
  records::TextOutput listing = records::TextOutput::memoryFile();
  Stage stage;
  try {
    // Steps are copied out as plain pairs so whole vectors compare with EXPECT_EQ; after a stop
    // the vector stays empty.
    for (const SourceStep& step : runSourceStage(listing, p, program).steps) {
      stage.steps.emplace_back(step.tStart, step.dConc);
    }
  } catch (const records::RunStop& stop) {
    stage.stop = stop.message;
  }
  // The contents are read after the catch, so lines written before a stop are kept.
  stage.listing = listing.contents();
  return stage;
}

ProblemData withHistory(std::vector<std::pair<double, double>> points) {
  ProblemData p;
  // CO is positive, so plumex1 and plumex2 accept these jobs. NHIST is taken from the number of
  // points, so it always matches the lengths of HTIME and HCONC.
  p.CO = 2.5, p.SRCDECAY = -0.01;
  p.NHIST = static_cast<std::int32_t>(points.size());
  for (auto [time, conc] : points) {
    p.HTIME.push_back(time);
    p.HCONC.push_back(conc);
  }
  return p;
}

using Steps = std::vector<std::pair<double, double>>;

TEST(SourceStage, SectionAndStepsOfEachProgram) {
  const ProblemData p = withHistory({{0, 1}, {10, 3}, {20, 0}});
  // Indexed by program number minus 1. plumex3 starts its steps at 0 and at the midpoints 5 and
  // 15, with changes 1, 3 - 1 = 2 and 0 - 3 = -3. plumex4 starts the same changes at the listed
  // times 0, 10 and 20.
  const Steps expected[] = {{}, {}, {{0, 1}, {5, 2}, {15, -3}}, {{0, 1}, {10, 2}, {20, -3}}};
  for (const Program* program : {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4}) {
    SCOPED_TRACE(program->name);
    const Stage stage = runStage(p, *program);
    EXPECT_EQ(stage.stop, "(no stop)");
    EXPECT_EQ(stage.listing, test::crlfLines(test::standardSourceSection(program->number)));
    EXPECT_EQ(stage.steps, expected[program->number - 1]);
  }
}

// Headings written before the rows: the points heading for plumex3, the histogram it constructs
// from them, and the intervals heading for plumex4.
const std::vector<std::string> kPointsHeading = {"", T + "INFLOW CONCENTRATION HISTORY",
                                                 T + "----------------------------",
                                                 std::string(15, ' ') + "TIME      CONCENTRATION", ""};
const std::vector<std::string> kHistogramHeading = {"",
                                                    "",
                                                    T + "CONSTRUCTED INFLOW CONC. HISTOGRAM",
                                                    T + "==================================",
                                                    std::string(18, ' ') + "TIME INTERVAL          CONCENTRATION",
                                                    ""};
const std::vector<std::string> kIntervalsHeading = {"",
                                                    "",
                                                    T + "SPECIFIED INFLOW CONC. HISTOGRAM",
                                                    T + "================================",
                                                    std::string(14, ' ') + "START OF INTERVAL          CONCENTRATION",
                                                    ""};

TEST(SourceStage, ConstructedHistogramOfOnePointAndOfTimesOutOfOrder) {
  const Stage one = runStage(withHistory({{2, 5}}), PLUMEX3);
  EXPECT_EQ(one.steps, (Steps{{2, 5}}));
  // A single point yields one step whose interval runs from its time to INFINITY.
  EXPECT_EQ(one.listing, test::crlfLines(kPointsHeading + std::vector<std::string>{T + "   2.000E+00     5.000E+00"} +
                                         kHistogramHeading +
                                         std::vector<std::string>{T + "   2.000E+00 --> INFINITY        5.000E+00"}));

  // Times are kept in input order. The second step starts at 5, midway between 10 and 0, and
  // changes the level by 2 - 1 = 1, so the histogram reads 10 to 5 at 1 and then 5 onward at 2.
  const Stage reversed = runStage(withHistory({{10, 1}, {0, 2}}), PLUMEX3);
  EXPECT_EQ(reversed.steps, (Steps{{10, 1}, {5, 1}}));
  EXPECT_EQ(
      reversed.listing,
      test::crlfLines(kPointsHeading +
                      std::vector<std::string>{T + "   1.000E+01     1.000E+00", T + "   0.000E+00     2.000E+00"} +
                      kHistogramHeading +
                      std::vector<std::string>{T + "   1.000E+01 -    5.000E+00      1.000E+00",
                                               T + "   5.000E+00 --> INFINITY        2.000E+00"}));

  const Stage level = runStage(withHistory({{0, 4}, {1, 4}}), PLUMEX4);
  EXPECT_EQ(level.steps, (Steps{{0, 4}, {1, 0}})) << "a repeated level is a step of 0";
}

// Each refusal is checked together with the listing it leaves behind. plumex1 writes its CO line
// and two blank lines before stopping. An empty history leaves the heading and one blank line. All
// 101 points are echoed before their count is refused.
TEST(SourceStage, RefusedSourceLeavesTheEchoLines) {
  struct Case {
    const char* what;
    const Program& program;
    ProblemData problem;
    std::vector<std::string> listing;
    const char* stop;
  };
  ProblemData noConcentration;
  ProblemData tooMany = withHistory({});
  std::vector<std::string> tooManyRows;
  // 101 points, one more than the 100 that plumex3 accepts.
  for (int i = 0; i < 101; ++i) {
    tooMany.HTIME.push_back(1), tooMany.HCONC.push_back(2);
    tooManyRows.push_back(T + "   1.000E+00     2.000E+00");
  }
  // Set after the loop, because withHistory({}) left NHIST at 0 while the vectors grew.
  tooMany.NHIST = 101;
  const Case cases[] = {
      {"zero CO, plumex1",
       PLUMEX1,
       noConcentration,
       {"", T + "INFLOW CONCENTRATION HISTORY", T + "----------------------------",
        T + "CONSTANT CONCENTRATION CO           =    0.000E+00", "", ""},
       "PATCH CONCENTRATION MUST BE > 0.0"},
      {"no point, plumex3", PLUMEX3, withHistory({}), kPointsHeading + std::vector<std::string>{""},
       "No history points specified"},
      {"no interval, plumex4", PLUMEX4, withHistory({}), kIntervalsHeading + std::vector<std::string>{""},
       "No history points specified"},
      {"101 points, plumex3", PLUMEX3, tooMany, kPointsHeading + tooManyRows,
       "Too many history points times specified"},
      {"negative concentration, plumex4", PLUMEX4, withHistory({{0, 1}, {5, -2}}),
       kIntervalsHeading + std::vector<std::string>{std::string(14, ' ') + "   0.000E+00                1.000E+00",
                                                    std::string(14, ' ') + "   5.000E+00               -2.000E+00"},
       "Inflow concentration negative!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Stage stage = runStage(c.problem, c.program);
    EXPECT_EQ(stage.stop, c.stop);
    EXPECT_EQ(stage.listing, test::crlfLines(c.listing));
  }
}

}  // namespace
}  // namespace plumex
