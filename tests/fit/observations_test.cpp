/*
 * Tests reading monitoring CSV text into Observations, and the later checks that place each row in
 * space. Header columns are found by name, even with capitals and spaces after commas, and
 * unneeded columns such as Date are ignored. Comment lines and blank lines are skipped but still
 * counted, so every refusal can name its file and line. resolveWells then gives each row the point
 * of its named well, and checkDomain checks every row against the aquifer and the time range. Each
 * refusal is a tooling::Failure carrying REFUSEDSTATUS.
 */
#include "fit/observations.hpp"

#include <gtest/gtest.h>

#include "tooling/failure.hpp"

namespace plumex::fit {
namespace {

TEST(Observations, ReadsWellsNonDetectsAndSpread) {
  const char* text =
      "# sampling round 2024\n"
      "Well, Date, Time, Concentration, SD\n"
      "\"MW-1\", 2024-01-05, 365, 0.12, 0.01\r\n"
      "\n"
      "MW-2,2024-01-05,365,<0.005,0.002\n";
  Observations o = parseObservations(text, "mon.csv");
  // A column named SD sets the spread to sd.
  EXPECT_EQ(o.spread, Spread::sd);
  ASSERT_EQ(o.rows.size(), 2u);
  EXPECT_EQ(o.rows[0].line, 3);
  EXPECT_EQ(o.rows[0].well, "MW-1");
  EXPECT_EQ(o.rows[0].time, 365);
  EXPECT_EQ(o.rows[0].value, 0.12);
  EXPECT_FALSE(o.rows[0].nonDetect);
  EXPECT_EQ(o.rows[0].sd, 0.01);
  EXPECT_EQ(o.rows[1].line, 5);
  // A leading '<' marks a non-detect and keeps the number after it as the row's value, here the
  // detection limit.
  EXPECT_TRUE(o.rows[1].nonDetect);
  EXPECT_EQ(o.rows[1].value, 0.005);
  // Only the rows that are not non-detects are counted as measured: 1 of 2 here.
  EXPECT_EQ(o.measuredCount(), 1);

  // The names and points are matched by position, so MW-2 gets x = 50 and MW-1 gets x = 20,
  // whatever the row order.
  resolveWells(o, {"MW-2", "MW-1"}, {{50, 1, 2}, {20, 0, 3}});
  EXPECT_EQ(o.rows[0].point.x, 20);
  EXPECT_EQ(o.rows[1].point.x, 50);
}

// Quoted fields as RFC 4180 has them (a comma, a doubled quote, a line break
// in a well's name), and the byte order mark of a spreadsheet's "CSV UTF-8".
TEST(Observations, ReadsQuotedFieldsAndAByteOrderMark) {
  const char* text =
      "\xEF\xBB\xBFWell,Time,Concentration\n"
      "\"MW-1, north\",10,1\n"
      "  \"MW \"\"A\"\"\" ,20,2\r\n"
      "\"MW\n2\",30,3\n"
      "=HYPERLINK(\"x\"),40,4\n";
  Observations o = parseObservations(text, "m.csv");
  ASSERT_EQ(o.rows.size(), 4u);
  EXPECT_EQ(o.rows[0].well, "MW-1, north");
  // A doubled quote inside a quoted field becomes one quote. Spaces before the opening quote and
  // after the closing quote are dropped.
  EXPECT_EQ(o.rows[1].well, "MW \"A\"");
  EXPECT_EQ(o.rows[1].time, 20);
  EXPECT_EQ(o.rows[2].well, "MW\n2");
  EXPECT_EQ(o.rows[2].line, 4);
  // A field starting with '=' is kept verbatim as text.
  EXPECT_EQ(o.rows[3].well, "=HYPERLINK(\"x\")");
  EXPECT_EQ(o.rows[3].line, 6);  // the line break inside the quotes counts
}

TEST(Observations, ReadsPointsAndWeights) {
  // Columns x, y, z stand in for a well name, and a weight column sets the spread to weight.
  Observations o = parseObservations("x,y,z,time,concentration,weight\n10,-2.5,4,30,1e-3,2\n", "p.csv");
  EXPECT_EQ(o.spread, Spread::weight);
  EXPECT_EQ(o.rows[0].point.y, -2.5);
  EXPECT_EQ(o.rows[0].weight, 2);
  // x = 10 is at least 0, z = 4 lies within the thickness of 10, and time 30 is above 0, so
  // nothing is refused.
  EXPECT_NO_THROW(checkDomain(o, 10));
}

TEST(Observations, RefusalsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"well,time\n", "m.csv:1: the header needs a column \"concentration\""},
      {"x,y,time,concentration\n", "m.csv:1: the header needs a column \"well\" or columns \"x\", \"y\", \"z\""},
      {"well,time,concentration,sd,weight\n", "m.csv:1: the header gives both \"sd\" and \"weight\""},
      {"well,time,concentration\nA,1\n", "m.csv:2: 2 fields, the header has 3"},
      {"well,time,concentration\nA,1,abc\n", "m.csv:2: concentration \"abc\" is not a number"},
      {"well,time,concentration\nA,1,1.5x\n", "m.csv:2: concentration \"1.5x\" is not a number"},
      {"well,time,concentration\n\nA,1,-2\n", "m.csv:3: concentration -2 must be >= 0"},
      {"well,time,concentration\nA,1,<0\n", "m.csv:2: detection limit 0 must be > 0"},
      {"well,time,concentration,sd\nA,1,2,0\n", "m.csv:2: sd 0 must be > 0"},
      {"well,time,concentration\n", "m.csv: no observations"},
      // Every numeric column refuses values that are not finite, naming the column.
      {"x,y,z,time,concentration\nnan,0,1,10,1\n", "m.csv:2: x \"nan\" is not a finite number"},
      {"x,y,z,time,concentration\n1,-inf,1,10,1\n", "m.csv:2: y \"-inf\" is not a finite number"},
      {"x,y,z,time,concentration\n1,0,NaN,10,1\n", "m.csv:2: z \"NaN\" is not a finite number"},
      {"well,time,concentration\nA,infinity,1\n", "m.csv:2: time \"infinity\" is not a finite number"},
      {"well,time,concentration\nA,1,inf\n", "m.csv:2: concentration \"inf\" is not a finite number"},
      {"well,time,concentration\nA,1,<nan\n", "m.csv:2: concentration \"nan\" is not a finite number"},
      {"well,time,concentration,sd\nA,1,2,nan\n", "m.csv:2: sd \"nan\" is not a finite number"},
      {"well,time,concentration,weight\nA,1,2,+inf\n", "m.csv:2: weight \"+inf\" is not a finite number"},
      {"well,time,concentration\nA,1e400,1\n", "m.csv:2: time \"1e400\" is beyond the range of a double"},
      // One sign at most.
      {"x,y,z,time,concentration\n1,+-5,1,10,1\n", "m.csv:2: y \"+-5\" is not a number"},
      {"well,time,concentration,sd\nA,1,2,1e-320\n",
       "m.csv:2: sd 1e-320 is too small: 1/sd is beyond the range of a double"},
      // Text echoed into a message is made printable.
      {"well,time,concentration\nA,1,1\x1b[2J\n", "m.csv:2: concentration \"1\\x1b[2J\" is not a number"},
      {"well,time,concentration\n\"A,1,1\nB,2,2\n", "m.csv:2: a quoted field has no closing quote"},
      {"well,time,concentration\n\"A\" B,1,1\n", "m.csv:2: text after the closing quote of a field"},
  };
  // Each case must throw; parsing that succeeds is itself a failure of the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseObservations(c.text, "m.csv");
      ADD_FAILURE() << "accepted";
    } catch (const tooling::Failure& e) {
      EXPECT_EQ(e.what(), std::string(c.message));
      // Refusals carry the refused status, not just a message.
      EXPECT_EQ(e.status(), tooling::REFUSEDSTATUS);
    }
  }
}

TEST(Observations, UnknownWellAndOutsideTheDomainNameTheLine) {
  // Parsing accepts any well name; unknown wells are caught only when resolveWells runs.
  Observations o = parseObservations("well,time,concentration\nMW-1,10,1\nMW-9,10,1\n", "m.csv");
  try {
    resolveWells(o, {"MW-1"}, {{10, 0, 1}});
    ADD_FAILURE();
  } catch (const tooling::Failure& e) {
    // The unknown well is on the third line of the text, counting the header.
    EXPECT_STREQ(e.what(), "m.csv:3: unknown well \"MW-9\"");
  }
  struct Case {
    const char* row;
    const char* message;
  };
  // checkDomain requires x >= 0, 0 <= z <= the thickness, and time > 0, so 30.5 and -0.1 both fail
  // against 30, and time 0 fails too.
  const Case cases[] = {
      {"-1,0,1,10,1", "m.csv:2: x must be >= 0 (the source plane is x = 0)"},
      {"1,0,30.5,10,1", "m.csv:2: z must lie in the aquifer, 0 to THICK = 30"},
      {"1,0,-0.1,10,1", "m.csv:2: z must lie in the aquifer, 0 to THICK = 30"},
      {"1,0,1,0,1", "m.csv:2: time must be > 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Each row is parsed under a header of point columns, then checked against a thickness of 30.
    Observations p = parseObservations(std::string("x,y,z,time,concentration\n") + c.row + "\n", "m.csv");
    try {
      checkDomain(p, 30);
      ADD_FAILURE();
    } catch (const tooling::Failure& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace plumex::fit
