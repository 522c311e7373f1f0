/*
 * Tests that readInputFile takes a job's values from text in file order, reading from a TextInput
 * built over memory bytes named JOB.INP. The helpers join line lists with CR LF and read them for
 * a chosen program, and readFailure turns the RunStop that a bad file ends in into its
 * input/output failure. The head and source lines come from the shared programs harness, and
 * kObservationsAndGrid supplies the wells, the time range, the times and the grid records that
 * follow them. The cases cover the source blocks of the programs, counts of zero or less, counts
 * above capacity, huge counts and unreadable or missing values.
 */
#include "driver/input_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../programs/harness.hpp"
#include "../programs/standard_job.hpp"

namespace plumex {
namespace {

using test::operator+;

using test::standardHead;
using test::standardSource;

// Reads one job from raw bytes; JOB.INP is the file name that a failure reports, as the check on
// failure.file shows.
ProblemData readJob(const std::string& bytes, const Program& program) {
  records::TextInput in = records::TextInput::fromBytes(bytes, "JOB.INP");
  return readInputFile(in, program);
}

ProblemData readLines(const std::vector<std::string>& lines, const Program& program) {
  return readJob(test::crlfLines(lines), program);
}

// The input/output failure that reading `bytes` ends in.
records::IoFailure readFailure(const std::string& bytes, const Program& program) {
  // A read that stops must stop with status 4 and carry an IoFailure. A stop without one, or no
  // stop at all, adds a test failure and returns a default IoFailure so the caller's checks still
  // run.
  try {
    readJob(bytes, program);
  } catch (const records::RunStop& stop) {
    EXPECT_EQ(stop.status, 4);
    if (stop.ioFailure) return *stop.ioFailure;
    ADD_FAILURE() << "stop without an input/output failure: " << stop.message;
    return {};
  }
  ADD_FAILURE() << "the input was read without a failure";
  return {};
}

// Two wells, whose lines use spaces or commas and end in remarks, then the tMIN tMAX DELt line,
// NTIMES = 3 with its times on one line, and the x, y and z grid lines in that order.
const std::vector<std::string> kObservationsAndGrid = {
    "2        NOBS", "10 0 2.5 well A", "20,-5,5  well B", "0 100 10 tMIN tMAX DELt", "3        NTIMES",
    "50 100 200",    "0 100 10",        "-20 20 10",       "0 10 5   z grid"};

TEST(InputFile, ReadsEveryValueInFileOrderIgnoringRemarks) {
  const ProblemData p = readLines(standardHead() + standardSource(3) + kObservationsAndGrid, PLUMEX3);
  // The title is kept padded with blanks to 80 characters.
  EXPECT_EQ(p.TITLE, test::padded("Standard test job", 80));
  EXPECT_EQ((std::vector<double>{p.V, p.ALPHAL, p.ALPHATH, p.ALPHATV, p.DSTAR, p.THICK, p.DECAY, p.RETARD}),
            (std::vector<double>{1.0, 10.0, 1.0, 0.1, 0.0, 10.0, 0.0, 1.0}));
  EXPECT_EQ(p.NGAUSS, 16);
  EXPECT_EQ(p.NTERMS, 100);
  EXPECT_EQ((std::vector<double>{p.WIDTH, p.Z1, p.Z2}), (std::vector<double>{20, 0, 5}));
  EXPECT_EQ(p.NHIST, 3);
  EXPECT_EQ(p.HTIME, (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(p.HCONC, (std::vector<double>{1, 3, 0}));
  EXPECT_EQ(p.NOBS, 2);
  EXPECT_EQ(p.XOBS, (std::vector<double>{10, 20}));
  EXPECT_EQ(p.YOBS, (std::vector<double>{0, -5}));
  EXPECT_EQ(p.ZOBS, (std::vector<double>{2.5, 5}));
  EXPECT_EQ((std::vector<double>{p.tMIN, p.tMAX, p.DELt}), (std::vector<double>{0, 100, 10}));
  EXPECT_EQ(p.NTIMES, 3);
  EXPECT_EQ(p.TIMES, (std::vector<double>{50, 100, 200}));
  EXPECT_EQ((std::vector<double>{p.XMIN, p.XMAX, p.DX, p.YMIN, p.YMAX, p.DY, p.ZMIN, p.ZMAX, p.DZ}),
            (std::vector<double>{0, 100, 10, -20, 20, 10, 0, 10, 5}));
}

TEST(InputFile, SourceBlockOfEachProgram) {
  // Each source block is followed by NOBS = 0 and NTIMES = 0, so a program that
  // read one value too many or too few would meet the end of the file or a wrong count.
  const std::vector<std::string> tail = {"0", "0"};
  // plumex1 reads only CO, plumex2 reads CO and a source decay, and plumex4 reads a history count
  // and its rows. Text after the values on a line, such as "extra", is ignored.
  const ProblemData p1 = readLines(standardHead() + std::vector<std::string>{"2.5 CO"} + tail, PLUMEX1);
  EXPECT_EQ(p1.CO, 2.5);

  const ProblemData p2 = readLines(standardHead() + std::vector<std::string>{"2.5 CO", "-0.01 decay"} + tail, PLUMEX2);
  EXPECT_EQ(p2.CO, 2.5);
  EXPECT_EQ(p2.SRCDECAY, -0.01);

  const ProblemData p4 = readLines(standardHead() + std::vector<std::string>{"2", "0 1 extra", "5 3"} + tail, PLUMEX4);
  EXPECT_EQ(p4.HTIME, (std::vector<double>{0, 5}));
  EXPECT_EQ(p4.HCONC, (std::vector<double>{1, 3}));
}

TEST(InputFile, CountsOfZeroOrLessReadNoEntries) {
  // NHIST = 0: the next line is NOBS; NOBS = 0: no time line; the file may end after NTIMES.
  const ProblemData p = readLines(standardHead() + std::vector<std::string>{"0", "0", "-4"}, PLUMEX3);
  EXPECT_EQ(p.NHIST, 0);
  EXPECT_TRUE(p.HTIME.empty());
  EXPECT_EQ(p.NOBS, 0);
  EXPECT_TRUE(p.XOBS.empty());
  EXPECT_EQ(p.NTIMES, -4);
  EXPECT_TRUE(p.TIMES.empty());
  EXPECT_EQ(p.tMIN, 0);
  EXPECT_EQ(p.XMAX, 0);

  // The last record has no CR LF and is still read.
  const std::string noFinalLineEnd = test::crlfLines(standardHead() + standardSource(1)) + "0\r\n0";
  EXPECT_EQ(readJob(noFinalLineEnd, PLUMEX1).NTIMES, 0);
}

TEST(InputFile, TimesOnOneLineOrMany) {
  const auto withTimes = [](std::vector<std::string> times) {
    // NOBS is 0 and NTIMES is 3, followed by the times in the given layout and three grid lines.
    // XMAX = 1 shows that the grid read starts right after the third time in every layout.
    return readLines(standardHead() + standardSource(1) + std::vector<std::string>{"0", "3"} + times +
                         std::vector<std::string>{"0 1 1", "0 1 1", "0 1 1"},
                     PLUMEX1);
  };
  const ProblemData oneLine = withTimes({"1.5 2.5 3.5"});
  const ProblemData manyLines = withTimes({"1.5", "2.5", "3.5"});
  // A trailing comma ends a value, and the next value may be on the following line.
  const ProblemData commas = withTimes({"1.5,", "2.5,3.5"});
  EXPECT_EQ(oneLine.TIMES, (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_EQ(manyLines.TIMES, oneLine.TIMES);
  EXPECT_EQ(commas.TIMES, oneLine.TIMES);
  EXPECT_EQ(manyLines.XMAX, 1);
}

// Entries beyond a capacity: every history row and observation point read is
// kept (the listing shows them); times beyond MAXTIMES are consumed, not kept.
TEST(InputFile, CountsAboveCapacityAreKeptAsRead) {
  std::vector<std::string> lines = standardHead() + std::vector<std::string>{"101"};
  // 101 history rows, with times 0 to 100 and level 1.
  for (int i = 0; i < 101; ++i) lines.push_back(std::to_string(i) + " 1");
  lines = lines + std::vector<std::string>{"12",    "0 0 0", "1 0 0", "2 0 0", "3 0 0",  "4 0 0",  "5 0 0",
                                           "6 0 0", "7 0 0", "8 0 0", "9 0 0", "10 0 0", "11 0 0", "0 1 1"};
  // Thirteen times on one line, of which only the first 10 are kept. The z grid line that follows
  // still gives ZMAX = 3.
  lines = lines + std::vector<std::string>{"13", "1 2 3 4 5 6 7 8 9 10 11 12 13", "0 1 1", "0 2 1", "0 3 1"};
  const ProblemData p = readLines(lines, PLUMEX3);
  EXPECT_EQ(p.NHIST, 101);
  ASSERT_EQ(p.HTIME.size(), 101u);
  EXPECT_EQ(p.HTIME.back(), 100);
  EXPECT_EQ(p.NOBS, 12);
  ASSERT_EQ(p.XOBS.size(), 12u);
  EXPECT_EQ(p.XOBS.back(), 11);
  EXPECT_EQ(p.NTIMES, 13);
  EXPECT_EQ(p.TIMES, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(p.ZMAX, 3) << "the surplus times were consumed by their own read";
}

TEST(InputFile, HugeCountsAreBoundedByTheFile) {
  // Two billion times covered by one repeat count cost nothing to skip.
  const ProblemData p =
      readLines(standardHead() + standardSource(1) +
                    std::vector<std::string>{"0", "2000000000", "2000000000*0.5", "0 1 1", "0 1 1", "0 9 1"},
                PLUMEX1);
  EXPECT_EQ(p.TIMES, std::vector<double>(10, 0.5));
  EXPECT_EQ(p.ZMAX, 9);

  // Two billion history points in a short file meet the end of the file.
  const std::string shortHistory = test::crlfLines(standardHead() + std::vector<std::string>{"2000000000", "1 1"});
  EXPECT_EQ(readFailure(shortHistory, PLUMEX4).kind, records::IoFailureKind::EndOfFile);
}

TEST(InputFile, UnreadableValueOrEarlyEndIsAnInputOutputFailure) {
  struct Case {
    const char* what;
    std::string bytes;
    records::IoFailureKind kind;
  };
  std::vector<std::string> letters = standardHead();
  // Words on the NGAUSS line make its value invalid.
  letters[9] = "sixteen  Gauss points";
  const Case cases[] = {
      {"letters for NGAUSS", test::crlfLines(letters + standardSource(1) + std::vector<std::string>{"0", "0"}),
       records::IoFailureKind::InvalidValue},
      {"file ends before NTIMES", test::crlfLines(standardHead() + standardSource(1) + std::vector<std::string>{"0"}),
       records::IoFailureKind::EndOfFile},
      {"file ends inside the times",
       test::crlfLines(standardHead() + standardSource(1) + std::vector<std::string>{"0", "3", "1 2"}),
       records::IoFailureKind::EndOfFile},
      {"empty file", "", records::IoFailureKind::EndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const records::IoFailure failure = readFailure(c.bytes, PLUMEX1);
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.file, "JOB.INP");
  }
}

}  // namespace
}  // namespace plumex
