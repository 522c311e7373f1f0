/*
 * Checks the input echo that writeInputEcho writes to an in-memory listing. For each of the four
 * programs, the standard job must reproduce the stored standard echo. A single changed field must
 * appear on its fixed line as overflow stars, a right-aligned negative integer, a rounded E-format
 * value or a shortened title. echo builds a fresh memory file per call, and linesOf splits it at
 * CR LF so a case can pick one line of the 42 that plumex3 writes by its 1-based number.
 */
#include "driver/listing.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../programs/harness.hpp"
#include "../programs/standard_job.hpp"

namespace plumex {
namespace {

using test::operator+;

// The standard job's values, as standard_job.hpp lists them.
ProblemData standardProblem(const std::string& title = "Standard test job") {
  ProblemData p;
  // test::padded brings the title to 80 characters, the same length the long-title case below
  // feeds in.
  p.TITLE = test::padded(title, 80);
  p.V = 1, p.ALPHAL = 10, p.ALPHATH = 1, p.ALPHATV = 0.1, p.DSTAR = 0;
  p.THICK = 10, p.DECAY = 0, p.RETARD = 1;
  p.NGAUSS = 16, p.NTERMS = 100;
  p.WIDTH = 20, p.Z1 = 0, p.Z2 = 5;
  return p;
}

std::string echo(const ProblemData& p, const Program& program) {
  records::TextOutput listing = records::TextOutput::memoryFile();
  writeInputEcho(listing, p, program);
  return listing.contents();
}

// The listing's lines, without their CR LF.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each CR LF ends one record, and start jumps past its two characters. Any text after the last
  // CR LF is therefore never pushed as a line.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // If the text ends without CR LF, start stops short of text.size(), which flags the unterminated
  // last record.
  EXPECT_EQ(start, text.size()) << "the last record has no CR LF";
  return lines;
}

TEST(Listing, EchoOfEachProgram) {
  for (const Program* program : {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4}) {
    SCOPED_TRACE(program->name);
    EXPECT_EQ(echo(standardProblem(), *program), test::crlfLines(test::standardEcho(program->number)));
  }
  // plumex3 echoes one line more than plumex4; the field cases below rely on the 42 lines of
  // plumex3.
  EXPECT_EQ(test::standardEcho(3).size(), 42u);
  EXPECT_EQ(test::standardEcho(4).size(), 41u);
  // The expected text itself: every label has 38 characters after the 10 blanks,
  // so each value starts in column 49.
  for (const std::string& line : test::standardEcho(3)) {
    if (line.find(" = ") != std::string::npos) {
      // The first "= " at 0-based offset 46 puts '=' in column 47 and its blank in column 48.
      EXPECT_EQ(line.find("= "), 46u) << line;
    }
  }
}

TEST(Listing, FieldsThatDoNotFitAndLongTitles) {
  const std::string label(10, ' ');
  struct Case {
    const char* what;
    void (*change)(ProblemData&);
    std::size_t line;  // from 1
    std::string expected;
  };
  const Case cases[] = {
      {"ten thousand terms", [](ProblemData& p) { p.NTERMS = 10000; }, 35,
       label + "NUMBER OF TERMS IN SERIES           = ****"},
      {"negative Gauss points", [](ProblemData& p) { p.NGAUSS = -5; }, 34,
       label + "NUMBER OF GAUSS POINTS              =   -5"},
      {"large thickness", [](ProblemData& p) { p.THICK = 12345.678; }, 25,
       label + "AQUIFER THICKNESS                   =    1.235E+04"},
      {"negative width", [](ProblemData& p) { p.WIDTH = -0.000123456; }, 39,
       label + "SOURCE WIDTH                        =   -1.235E-04"},
      {"infinite velocity", [](ProblemData& p) { p.V = std::numeric_limits<double>::infinity(); }, 20,
       label + "AVERAGE LINEAR GROUNDWATER VELOCITY = ************"},
      {"80-character title", [](ProblemData& p) { p.TITLE = std::string(70, 'a') + std::string(10, 'b'); }, 12,
       label + std::string(70, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProblemData p = standardProblem();
    c.change(p);
    const std::vector<std::string> lines = linesOf(echo(p, PLUMEX3));
    // ASSERT ends the case when the line count differs, so lines[c.line - 1] is never read out of
    // range.
    ASSERT_EQ(lines.size(), 42u);
    EXPECT_EQ(lines[c.line - 1], c.expected);
  }
}

}  // namespace
}  // namespace plumex
