// End-to-end runs of the programs: start-up and the job's file names, the
// complete listing, the stops of the input checks and the reading failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.hpp"
#include "standard_job.hpp"

namespace plumex::test {
namespace {

// Closes a job with a zero on each of the two trailing count lines, so a run that passes its
// checks writes only the listing, as the first test expects.
const std::vector<std::string> kNoRuns = {"0        NOBS", "0        NTIMES"};

// The head lines, then the program's own source block, then the two zero counts; tests change
// single lines of the result with withLine.
std::vector<std::string> standardJob(int program) { return standardHead() + standardSource(program) + kNoRuns; }

// The console after the start-up when a check stops the run: the pending line
// end, an empty line, the message, and the console's final line end.
std::string stoppedConsole(int program, const std::string& message) {
  // For example, program 2 stopping on "Z1 must be >= 0" ends its console with "SPECIFICATION:
  // \r\n\r\n\r\nZ1 must be >= 0\r\n".
  return startupConsole(program) + "\r\n\r\n" + message + "\r\n";
}

// Replaces line `number` (from 1) of `lines`.
std::vector<std::string> withLine(std::vector<std::string> lines, std::size_t number, const std::string& text) {
  // at() throws for a number past the end, and for 0, which wraps to the largest size_t, so a
  // wrong line number fails the test instead of writing out of range.
  lines.at(number - 1) = text;
  // `lines` is taken by value, so the caller's vector is left unchanged and the edited copy is
  // returned.
  return lines;
}

// Ten blanks, the indent that every expected echo line below starts with.
const std::string T(10, ' ');

TEST(Job, CompleteListingAndNothingElse) {
  // Each of the four programs must accept the same standard job; SCOPED_TRACE names the program in
  // any failure.
  for (int program = 1; program <= 4; ++program) {
    SCOPED_TRACE(program);
    ScratchDir dir;
    dir.write("JOB.INP", crlfLines(standardJob(program)));
    // The answer "JOB" makes JOB the stem, so the program reads JOB.INP and writes JOB.LST.
    const ProgramRun run = runPlumex(program, dir, "JOB\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, startupConsole(program) + "\r\n");
    EXPECT_EQ(dir.read("JOB.LST"), crlfLines(standardEcho(program) + standardSourceSection(program)));
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"JOB.INP", "JOB.LST"}));
  }
}

TEST(Job, TermsBeyondTheirFieldShowAsterisksAndTheRunGoesOn) {
  ScratchDir dir;
  dir.write("JOB.INP", crlfLines(withLine(standardJob(2), 11, "10000")));
  EXPECT_EQ(runPlumex(2, dir, "JOB\n").status, 0);
  EXPECT_EQ(dir.read("JOB.LST"),
            crlfLines(withLine(standardEcho(2), 35, T + "NUMBER OF TERMS IN SERIES           = ****") +
                      standardSourceSection(2)));
}

TEST(Job, StemIsTheAnswerUpToItsFirstBlank) {
  struct Case {
    const char* what;
    std::string answer;
    std::string stem;
  };
  // The stem ends at the first blank, but only a blank within the first 80 characters counts. A
  // leading blank, or none in time, gives an empty stem and so the files ".INP" and ".LST".
  // Seventy-nine letters and a blank keep all 79 letters.
  const Case cases[] = {
      {"empty answer", "\n", ""},
      {"words after the stem", "site7 run two\n", "site7"},
      {"leading blank", " JOB\n", ""},
      {"lower case kept", "mixed\n", "mixed"},
      {"no blank in 80 characters", std::string(80, 'A') + "\n", ""},
      {"blank only after 80 characters", std::string(85, 'A') + " B\n", ""},
      {"79 characters and a blank", std::string(79, 'S') + " \n", std::string(79, 'S')},
      {"line without its line end", "last", "last"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // The input is written under the expected stem, so a run that took another stem would fail to
    // find it and leave a different set of files.
    dir.write(c.stem + ".INP", crlfLines(standardJob(1)));
    const ProgramRun run = runPlumex(1, dir, c.answer);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{c.stem + ".INP", c.stem + ".LST"}));
  }
}

TEST(Job, MissingInputOpensNoOutputFile) {
  ScratchDir dir;
  dir.write("JOB.LST", "listing of an earlier run\r\n");
  // Only "job.INP" exists, so "JOB.INP" is missing; the earlier listing must survive byte for
  // byte.
  dir.write("job.INP", crlfLines(standardJob(1)));  // another stem: names keep their case
  const ProgramRun run = runPlumex(1, dir, "JOB\n");
  EXPECT_EQ(run.status, 4);
  // Only the start-up prefix is compared exactly; the rest of the report is checked just for the
  // file name.
  EXPECT_EQ(run.console.substr(0, startupConsole(1).size()), startupConsole(1));
  EXPECT_NE(run.console.find("JOB.INP"), std::string::npos) << "the report names the file:\n" << run.console;
  EXPECT_EQ(dir.read("JOB.LST"), "listing of an earlier run\r\n");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"JOB.LST", "job.INP"}));
}

TEST(Job, NoAnswerOnTheConsoleOpensNoFile) {
  ScratchDir dir;
  dir.write(".INP", crlfLines(standardJob(4)));
  // Empty standard input means no answer at all, unlike "\n", which gives an empty stem and a
  // normal run.
  const ProgramRun run = runPlumex(4, dir, "");
  EXPECT_EQ(run.status, 4);
  // Drops the final two bytes, the line end that would follow an answer that never came.
  const std::string prompted = startupConsole(4).substr(0, startupConsole(4).size() - 2);
  EXPECT_EQ(run.console.substr(0, prompted.size()), prompted);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{".INP"}));
}

TEST(Job, UnreadableInputLeavesTheListingOpenedButNotWritten) {
  std::vector<std::string> letters = standardJob(3);
  letters[9] = "sixteen  Gauss points";
  // Ends after a single "0", so the input runs out before the second count.
  const std::vector<std::string> missingValue = standardHead() + standardSource(3) + std::vector<std::string>{"0"};
  for (const auto& lines : {letters, missingValue}) {
    ScratchDir fresh;
    fresh.write("JOB.INP", crlfLines(lines));
    EXPECT_EQ(runPlumex(3, fresh, "JOB\n").status, 4);
    EXPECT_EQ(fresh.files(), (std::vector<std::string>{"JOB.INP", "JOB.LST"}));
    // Both inputs fail with status 4 after the listing is created, and nothing reaches it.
    EXPECT_EQ(fresh.read("JOB.LST"), "");

    ScratchDir earlier;
    earlier.write("JOB.INP", crlfLines(lines));
    earlier.write("JOB.LST", "old");
    EXPECT_EQ(runPlumex(3, earlier, "JOB\n").status, 4);
    // An existing listing keeps its earlier bytes when the input cannot be read.
    EXPECT_EQ(earlier.read("JOB.LST"), "old");
  }
}

// The listing expected when every check up to the source section passes, as in the stops of the
// later steps.
std::vector<std::string> completeListing(int program) { return standardEcho(program) + standardSourceSection(program); }

struct StopCase {
  const char* what;
  int program;
  std::vector<std::string> input;
  std::string message;
  std::vector<std::string> listing;
  std::vector<std::string> opened;  // output files besides the listing, opened and never written
};

std::vector<StopCase> stopCases() {
  // One observation point and a time range that pass their checks, so a case can fail in a later
  // step.
  const std::vector<std::string> obsGood = {"1", "10 0 2", "0 10 1"};
  const std::vector<std::string> gridGood = {"0 100 10", "-20 20 10", "0 10 5"};
  // Each case lists, in `opened`, the output files its step has created before the stop. In the
  // "grid checked before" case there are 11 times and ZMAX 11; the message names ZMAX, so the grid
  // is checked before the count of times.
  return {
      {"patch, step 10",
       2,
       withLine(standardJob(2), 13, "-1.0 Z1"),
       "Z1 must be >= 0",
       withLine(standardEcho(2), 40, T + "BOTTOM OF SOURCE LOCATED AT Z1      =   -1.000E+00"),
       {}},
      {"solution parameters, step 11",
       3,
       withLine(standardJob(3), 10, "0"),
       "No Gauss points requested",
       withLine(standardEcho(3), 34, T + "NUMBER OF GAUSS POINTS              =    0"),
       {}},
      {"retardation, step 11, plumex4",
       4,
       withLine(standardJob(4), 9, "0.0"),
       "RETARD must be > 0",
       withLine(standardEcho(4), 30, T + "RETARDATION FACTOR                  =    0.000E+00"),
       {}},
      {"vertical dispersion, step 11",
       1,
       withLine(standardJob(1), 5, "-0.5"),
       "V*ALPHATV+DSTAR must be >= 0",
       withLine(standardEcho(1), 23, T + "VERTICAL TRANSVERSE DISPERSIVITY    =   -5.000E-01"),
       {}},
      {"no history point, step 12",
       3,
       standardHead() + std::vector<std::string>{"0 NHIST"} + kNoRuns,
       "No history points specified",
       standardEcho(3) + std::vector<std::string>{"", T + "INFLOW CONCENTRATION HISTORY",
                                                  T + "----------------------------",
                                                  std::string(15, ' ') + "TIME      CONCENTRATION", "", ""},
       {}},
      {"observation point above the aquifer, step 14",
       1,
       standardHead() + standardSource(1) + std::vector<std::string>{"1", "10 0 11", "0 10 1", "0"},
       "Invalid z-location",
       completeListing(1),
       {"JOB.OBS"}},
      {"grid spacing, step 15",
       4,
       standardHead() + standardSource(4) + obsGood +
           std::vector<std::string>{"1", "5", "0 100 0", "-20 20 10", "0 10 5"},
       "DX must be > 0",
       completeListing(4),
       {"JOB.ASC", "JOB.CNF", "JOB.MSH", "JOB.OBS", "JOB.UCN"}},
      {"grid checked before the number of times, step 15",
       2,
       standardHead() + standardSource(2) +
           std::vector<std::string>{"0", "11", "1 2 3 4 5 6 7 8 9 10 11", "0 100 10", "-20 20 10", "0 11 5"},
       "ZMAX must be <= THICK",
       completeListing(2),
       {"JOB.ASC", "JOB.CNF", "JOB.MSH", "JOB.UCN"}},
      {"number of times, step 15",
       3,
       standardHead() + standardSource(3) + std::vector<std::string>{"0", "11", "1 2 3 4 5 6 7 8 9 10 11"} + gridGood,
       "Too many times requested",
       completeListing(3),
       {"JOB.ASC", "JOB.CNF", "JOB.MSH", "JOB.UCN"}},
  };
}

TEST(Job, CheckStopsLeaveTheFilesOfTheirStep) {
  for (const StopCase& c : stopCases()) {
    SCOPED_TRACE(c.what);
    ScratchDir fresh;
    fresh.write("JOB.INP", crlfLines(c.input));
    const ProgramRun run = runPlumex(c.program, fresh, "JOB\n");
    // A check stop is not an error exit: the status is 0 and the message appears on the console.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, stoppedConsole(c.program, c.message));
    EXPECT_EQ(fresh.read("JOB.LST"), crlfLines(c.listing));
    std::vector<std::string> files = {"JOB.INP", "JOB.LST"};
    files.insert(files.end(), c.opened.begin(), c.opened.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(fresh.files(), files);
    // Each opened file is created empty; only the listing receives text.
    for (const std::string& name : c.opened) EXPECT_EQ(fresh.read(name), "") << name;

    // A second run over an earlier run's files replaces only the listing.
    ScratchDir earlier;
    earlier.write("JOB.INP", crlfLines(c.input));
    const std::vector<std::string> outputs = {"JOB.LST", "JOB.OBS", "JOB.CNF", "JOB.MSH", "JOB.ASC", "JOB.UCN"};
    // Every possible output is planted first, so the run's effect on existing files can be seen.
    for (const std::string& name : outputs) earlier.write(name, "earlier " + name);
    EXPECT_EQ(runPlumex(c.program, earlier, "JOB\n").status, 0);
    EXPECT_EQ(earlier.read("JOB.LST"), crlfLines(c.listing));
    // Starts at 1 to skip JOB.LST; all the other planted files must keep their earlier bytes,
    // including those this case opens.
    for (std::size_t i = 1; i < outputs.size(); ++i) EXPECT_EQ(earlier.read(outputs[i]), "earlier " + outputs[i]);
  }
}

TEST(Job, UnsupportedGaussPointsStopQuietlyAfterTheRuleMessage) {
  ScratchDir dir;
  const std::vector<std::string> input =
      withLine(standardHead(), 10, "7") + standardSource(3) + std::vector<std::string>{"1", "10 0 2", "1 1 1", "0"};
  dir.write("JOB.INP", crlfLines(input));
  const ProgramRun run = runPlumex(3, dir, "JOB\n");
  EXPECT_EQ(run.status, 0);
  // Status 0 and the rule message on the console, while the listing still echoes 7 and the full
  // source section.
  EXPECT_NE(run.console.find("SUBROUTINE  DGAUSS  DOES NOT CONTAIN THE  N=   7 ROOTS AND WEIGHT FACTORS"),
            std::string::npos)
      << run.console;
  EXPECT_EQ(dir.read("JOB.LST"),
            crlfLines(withLine(standardEcho(3), 34, T + "NUMBER OF GAUSS POINTS              =    7") +
                      standardSourceSection(3)));
}

}  // namespace
}  // namespace plumex::test
