// End-to-end runs of the breakthrough curves and the distributions.
//
// Expected values are independent of the code: the published unit responses of
// reference job A (V = 1, ALPHAL = 1, ALPHATH = 0.1, ALPHATV = 0.01, THICK = 10,
// WIDTH = 10, full-thickness patch, NGAUSS = 104, NTERMS = 50), to six digits:
//   u(50, 0, 5, 100) = 0.886913   u(100, 0, 5, 100) = 0.403297
//   u(50, 3, 5, 100) = 0.732640   u(50, 6, 5, 100) = 0.373740
//   plumex2 with SRCDECAY = 0.01: u(50, 0, 5, 100) = 0.538457
// the exact values on the source plane (CO, or the history's level, inside the
// patch; CO*exp(-SRCDECAY*t) in plumex2), and the worked example of the grid files.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.hpp"
#include "records/binary_records.hpp"
#include "standard_job.hpp"

namespace plumex::test {
namespace {

// Job A's lines up to Z2, with the patch width given.
std::vector<std::string> jobAHead(const std::string& width = "10.0") {
  return {
      "Reference job A", "1.0", "1.0", "0.1", "0.01", "0.0", "10.0", "0.0", "1.0", "104", "50", width, "0.0", "10.0"};
}

// Fields of a group line: 7 blanks, then each value as a blank and 12 columns.
std::string groupLine(const std::vector<std::string>& fields, bool first = true) {
  std::string line = first ? "       " : "";
  for (const std::string& f : fields) line += " " + f;
  return line;
}

// One job per program whose breakthrough curves are known: output times 0 and
// 100; at 0 every well shows exactly 0, at 100 the values below. The history
// jobs superpose steps by hand:
//   plumex3 points (0, 1), (0, 3), (200, 3): steps (0, 1), (0, 2), (100, 0), so
//   at t = 100 the third step has not begun (elapsed 0) and c = 3u;
//   plumex4 intervals (0, 2), (100, 5), (150, 1): steps (0, 2), (100, 3),
//   (150, -4), and at t = 100 only the first has begun: c = 2u.
TEST(Runs, BreakthroughCurvesOfEachProgram) {
  const std::string zero = "   0.000E+00";
  struct Case {
    int program;
    std::vector<std::string> source;
    std::vector<std::string> wells;
    std::vector<std::string> at100;
  };
  const Case cases[] = {
      {1,
       {"1.0"},
       {"50 0 5", "100 0 5", "50 3 5", "50 6 5", "50 -3 5"},
       {"   8.869E-01", "   4.033E-01", "   7.326E-01", "   3.737E-01", "   7.326E-01"}},
      {2, {"1.0", "0.01"}, {"50 0 5", "0 0 5", "0 6 5"}, {"   5.385E-01", "   3.679E-01", zero}},
      {3,
       {"3", "0 1", "0 3", "200 3"},
       {"50 0 5", "100 0 5", "0 0 5"},
       {"   2.661E+00", "   1.210E+00", "   3.000E+00"}},
      {4,
       {"3", "0 2", "100 5", "150 1"},
       {"50 0 5", "50 3 5", "0 0 5"},
       {"   1.774E+00", "   1.465E+00", "   2.000E+00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchDir dir;
    std::vector<std::string> input = jobAHead() + c.source;
    input.push_back(std::to_string(c.wells.size()));
    input = input + c.wells + std::vector<std::string>{"0 100 100", "0"};
    dir.write("JOB.INP", crlfLines(input));
    const ProgramRun run = runPlumex(c.program, dir, "JOB\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, startupConsole(c.program) +
                               "\r\nCALCULATING CONCENTRATIONS FOR BTC AT TIME :\r\n\r   0.000E+00\r   1.000E+02\r\n");

    std::vector<std::string> zeros(c.wells.size() + 1, zero), at100 = c.at100;
    at100.insert(at100.begin(), "   1.000E+02");
    std::vector<std::string> lines;
    for (const auto* group : {&zeros, &at100}) {
      const std::size_t split = std::min<std::size_t>(group->size(), 5);
      lines.push_back(groupLine({group->begin(), group->begin() + static_cast<std::ptrdiff_t>(split)}));
      if (group->size() > 5) lines.push_back(groupLine({group->begin() + 5, group->end()}, false));
    }
    EXPECT_EQ(dir.read("JOB.OBS"), crlfLines(lines));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"JOB.INP", "JOB.LST", "JOB.OBS"}));
  }
}

// A range of output times too large for a 32-bit count is refused in the
// set-up, before the breakthrough-curve file receives anything.
TEST(Runs, TooManyOutputTimesStopTheRun) {
  ScratchDir dir;
  dir.write("JOB.INP", crlfLines(jobAHead() + std::vector<std::string>{"1.0", "1", "50 0 5", "0 1E10 1", "0"}));
  const ProgramRun run = runPlumex(1, dir, "JOB\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, startupConsole(1) + "\r\n\r\nToo many output times requested\r\n");
  EXPECT_EQ(dir.read("JOB.OBS"), "");
}

float floatAt(std::string_view data, std::size_t index) {
  std::uint32_t bits = 0;
  for (std::size_t b = 4; b-- > 0;) bits = (bits << 8) | static_cast<unsigned char>(data[index * 4 + b]);
  return std::bit_cast<float>(bits);
}

// The worked example of the grid files, run by plumex1 with CO = 0.5 and a patch
// 40 wide, so that every node on the source plane carries 0.5.
TEST(Runs, DistributionWorkedExample) {
  ScratchDir dir;
  dir.write("JOB.INP", crlfLines(jobAHead("40.0") + std::vector<std::string>{"0.5", "0", "2", "100 50", "0 100 10",
                                                                             "-20 20 10", "0 10 5"}));
  const ProgramRun run = runPlumex(1, dir, "JOB\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"JOB.ASC", "JOB.CNF", "JOB.INP", "JOB.LST", "JOB.MSH", "JOB.UCN"}));

  const std::vector<std::string> head = {"    3     5    11", "     11*0.10000E+02", "      5*0.10000E+02",
                                         "     55*0.10000E+02", "    165*0.50000E+01"};
  EXPECT_EQ(dir.read("JOB.CNF"), crlfLines(head + std::vector<std::string>{"    1.000E+30"}));
  EXPECT_EQ(dir.read("JOB.MSH"),
            crlfLines(head + std::vector<std::string>{"   -5.000E+00   -2.500E+01    0.000E+00", "    1.000E+30"}));

  const std::string asc = dir.read("JOB.ASC");
  const std::string firstNode = "           0.000E+00   -2.000E+01    0.000E+00    5.000E-01\r\n";
  EXPECT_EQ(asc.substr(0, 22 + firstNode.size()), "           1.000E+02\r\n" + firstNode);
  const std::size_t second = asc.find("           5.000E+01\r\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(asc.substr(second + 22, firstNode.size()), firstNode);
  EXPECT_EQ(std::count(asc.begin(), asc.end(), '\n'), 2 * (1 + 165));

  // The console keeps, under each time's heading, the last node's line.
  const std::string lastNode = "\r   1.000E+02   2.000E+01   1.000E+01";
  EXPECT_EQ(run.console.substr(run.console.size() - lastNode.size() - 2), lastNode + "\r\n");

  const std::string ucn = dir.read("JOB.UCN");
  ASSERT_EQ(ucn.size(), 2u * 816);
  const records::BinaryWalk walk = records::walkBinaryRecords(ucn);
  ASSERT_TRUE(walk.ok()) << walk.error;
  ASSERT_EQ(walk.records.size(), 12u);
  for (std::size_t r = 0; r < walk.records.size(); r += 2) {
    SCOPED_TRACE(r);
    EXPECT_EQ(walk.records[r].data.size(), 44u);
    EXPECT_EQ(walk.records[r].data.substr(16, 16), "CONCENTRATION   ");
    ASSERT_EQ(walk.records[r + 1].data.size(), 220u);
    EXPECT_EQ(floatAt(walk.records[r + 1].data, 0), 0.5f);  // node (1, NY, k)
  }
}

}  // namespace
}  // namespace plumex::test
