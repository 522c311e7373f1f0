// The number of output times and the breakthrough-curve run, on memory files.
// Expected counts: tests/driver/data/output_times.py (64-bit significand).
// Expected concentrations: exact values of the source plane and of the x
// factor's cut-off (run_fixture.hpp).
#include "driver/breakthrough_run.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/gauss_legendre.hpp"
#include "records/run_stop.hpp"
#include "records/text_output.hpp"
#include "run_fixture.hpp"

namespace plumex {
namespace {

using test::JobRecords;

ProblemData timeRange(double tMIN, double tMAX, double DELt) {
  ProblemData p = test::referenceJobA();
  p.tMIN = tMIN, p.tMAX = tMAX, p.DELt = DELt;
  return p;
}

TEST(CountOutputTimes, RoundsTheNumberOfStepsInExtendedPrecision) {
  struct Row {
    double tMIN, tMAX, DELt;
    std::int32_t NOUT;
  };
  const Row rows[] = {
      {100, 100, 7, 1},
      {0, 10, 4, 4},      // q = 3.0: the last time, 12, lies beyond tMAX
      {0, 10, 3, 4},      // q = 3.83: the last time, 9, stays below tMAX
      {0, 0.25, 0.1, 3},  // double precision would give 4
      {0, 0.35, 0.1, 4},  // double precision would give 5
      {0, 2147483646, 1, 2147483647},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.tMIN) + " " + std::to_string(row.tMAX) + " " + std::to_string(row.DELt));
    EXPECT_EQ(countOutputTimes(timeRange(row.tMIN, row.tMAX, row.DELt)), row.NOUT);
  }
}

TEST(CountOutputTimes, RefusesACountBeyondThirtyTwoBits) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double tMIN, tMAX, DELt;
  };
  const Row rows[] = {
      {0, 2147483647, 1},                    // NOUT would be 2^31
      {0, 1e300, 1e-300}, {0, 1, 4.9e-324},  // the reciprocal of a subnormal spacing
      {0, inf, 1},        {inf, inf, 1},     // a range that is not a number
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.tMIN) + " " + std::to_string(row.tMAX) + " " + std::to_string(row.DELt));
    try {
      countOutputTimes(timeRange(row.tMIN, row.tMAX, row.DELt));
      ADD_FAILURE() << "no stop";
    } catch (const records::RunStop& stop) {
      EXPECT_EQ(stop.status, 0);
      EXPECT_EQ(stop.message, "Too many output times requested");
      EXPECT_EQ(stop.check, "DELt");
      EXPECT_FALSE(stop.ioFailure.has_value());
    }
  }
}

// E12.3 renderings of the few values these runs produce.
std::string field(double v) {
  static const std::map<double, std::string> kFields = {
      {0, "   0.000E+00"}, {1, "   1.000E+00"}, {3, "   3.000E+00"},  {4, "   4.000E+00"},  {6, "   6.000E+00"},
      {8, "   8.000E+00"}, {9, "   9.000E+00"}, {10, "   1.000E+01"}, {12, "   1.200E+01"}, {20, "   2.000E+01"}};
  return kFields.at(v);
}

// The lines of one output time: 7 blanks, t and c(1..4) on the first line,
// then five concentrations per line, each field preceded by one blank.
std::string group(double t, const std::vector<double>& c) {
  std::string text(7, ' ');
  text.append(" ").append(field(t));
  for (std::size_t j = 0; j < c.size(); ++j) {
    if (j >= 4 && (j - 4) % 5 == 0) text += "\r\n";
    text.append(" ").append(field(c[j]));
  }
  return text + "\r\n";
}

struct RunOutput {
  std::string console, obs;
};

RunOutput runCurves(JobRecords& records) {
  const std::int32_t NOUT = countOutputTimes(records.problem);
  auto console = records::TextOutput::memoryConsole();
  auto obs = records::TextOutput::memoryFile("JOB.OBS");
  runBreakthroughCurves(records.job(), NOUT, console, obs);
  return {console.contents(), obs.contents()};
}

// Wells on the source plane: inside the patch (|y| <= 5) the concentration is
// CO from the first moment on, outside it 0; and the last well, at x = 100,
// stays at exactly 0 up to t = 26. At t = 0 every well shows 0.
TEST(BreakthroughCurves, GroupsOfOneToTenWells) {
  const double ys[] = {0, 6, -4, 5, 5.5, -5, -6, 0, 2, 0};
  const double inside[] = {1, 0, 1, 1, 0, 1, 0, 1, 1, 0};
  for (std::int32_t NOBS : {1, 4, 5, 9, 10}) {
    SCOPED_TRACE("NOBS=" + std::to_string(NOBS));
    JobRecords records(PLUMEX1);
    records.problem.tMIN = 0, records.problem.tMAX = 20, records.problem.DELt = 10;
    records.problem.NOBS = NOBS;
    std::vector<double> atZero, later;
    for (std::int32_t j = 0; j < NOBS; ++j) {
      const bool far = j == 9;
      records.problem.XOBS.push_back(far ? 100 : 0);
      records.problem.YOBS.push_back(ys[j]);
      records.problem.ZOBS.push_back(5);
      atZero.push_back(0);
      later.push_back(far ? 0 : inside[j]);
    }
    const RunOutput out = runCurves(records);
    EXPECT_EQ(out.obs, group(0, atZero) + group(10, later) + group(20, later));
    EXPECT_EQ(out.console,
              "\r\nCALCULATING CONCENTRATIONS FOR BTC AT TIME :\r\n\r   0.000E+00\r   1.000E+01\r   2.000E+01");
  }
}

TEST(BreakthroughCurves, FullLinesHave72And65Columns) {
  JobRecords records(PLUMEX3);
  records.history.steps = {{0, 1}};
  records.problem.tMIN = records.problem.tMAX = 10, records.problem.DELt = 1;
  records.problem.NOBS = 9;
  records.problem.XOBS.assign(9, 0), records.problem.YOBS.assign(9, 0), records.problem.ZOBS.assign(9, 5);
  std::istringstream lines(runCurves(records).obs);
  std::string first, second, rest;
  std::getline(lines, first), std::getline(lines, second), std::getline(lines, rest);
  EXPECT_EQ(first.size(), 72u + 1);  // the carriage return stays before the line feed
  EXPECT_EQ(second.size(), 65u + 1);
  EXPECT_TRUE(rest.empty() && lines.eof());
}

// Output times are (k - 1)*DELt + tMIN for k = 1 .. NOUT; the history's level
// shows on the source plane: steps of +1 at 0 and +2 at 3 give 1 up to t = 3
// (a step adds nothing at its own start) and 3 after it.
TEST(BreakthroughCurves, OutputTimesAndHistoryLevels) {
  struct Row {
    double tMIN, tMAX, DELt;
    std::vector<double> times, levels;
  };
  const Row rows[] = {
      {0, 10, 4, {0, 4, 8, 12}, {0, 3, 3, 3}},
      {0, 10, 3, {0, 3, 6, 9}, {0, 1, 3, 3}},
      {6, 6, 1, {6}, {3}},
  };
  for (const Program* program : {&PLUMEX3, &PLUMEX4}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(program->name) + " tMAX=" + std::to_string(row.tMAX) +
                   " DELt=" + std::to_string(row.DELt));
      JobRecords records(*program);
      records.history.steps = {{0, 1}, {3, 2}};
      records.problem.tMIN = row.tMIN, records.problem.tMAX = row.tMAX, records.problem.DELt = row.DELt;
      records.problem.NOBS = 1;
      records.problem.XOBS = {0}, records.problem.YOBS = {0}, records.problem.ZOBS = {10};
      std::string expected;
      for (std::size_t k = 0; k < row.times.size(); ++k) expected += group(row.times[k], {row.levels[k]});
      EXPECT_EQ(runCurves(records).obs, expected);
    }
  }
}

// An unsupported rule size: plumex1 builds its rule before any well of the
// first output time, so nothing reaches the file; plumex3 needs the kernel only
// once a step has begun, so the group at t = 0 is finished and stays.
TEST(BreakthroughCurves, UnsupportedRuleStopsWhereTheFirstRuleIsBuilt) {
  for (const Program* program : {&PLUMEX1, &PLUMEX3}) {
    SCOPED_TRACE(program->name);
    JobRecords records(*program);
    records.history.steps = {{0, 1}};
    records.problem.NGAUSS = 7;
    records.problem.tMIN = 0, records.problem.tMAX = 10, records.problem.DELt = 10;
    records.problem.NOBS = 1;
    records.problem.XOBS = {50}, records.problem.YOBS = {0}, records.problem.ZOBS = {5};
    auto console = records::TextOutput::memoryConsole();
    auto obs = records::TextOutput::memoryFile("JOB.OBS");
    EXPECT_THROW(runBreakthroughCurves(records.job(), 2, console, obs), kernel::GaussRuleStop);
    const bool shared = program == &PLUMEX1;
    EXPECT_EQ(obs.contents(), shared ? "" : group(0, {0}));
    EXPECT_EQ(console.contents(), "\r\nCALCULATING CONCENTRATIONS FOR BTC AT TIME :\r\n\r   0.000E+00" +
                                      std::string(shared ? "" : "\r   1.000E+01"));
  }
}

}  // namespace
}  // namespace plumex
