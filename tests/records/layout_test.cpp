/*
 * Tests parseLayout, which turns a Fortran-style record layout into a flat list of descriptors. A
 * group appears as a matched GroupOpen and GroupClose pair that carries its repeat count and each
 * other's index. A group holding only one literal is folded into that literal repeated.
 * reversionIndex marks the last group opened at the outermost level, and is 0 when there is none.
 * Every layout the programs write must parse and give its count of data fields. Malformed layouts
 * must be refused with std::invalid_argument, naming a column and quoting the whole notation.
 */
#include "records/layout.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace plumex::records {
namespace {

using K = DescriptorKind;

// Data fields one full pass of the layout consumes (groups times their repeat).
int dataFieldsPerPass(const RecordLayout& layout) {
  int total = 0;
  // Keeps a stack of repeat factors: a group pushes the current factor times its repeat and pops
  // it at its close, and each exponent, integer or text field adds the factor in force. For
  // (7X,5(1X,1P,E12.3)) the E12.3 counts 5.
  std::vector<int> factor{1};
  for (const FieldDescriptor& d : layout.items) {
    switch (d.kind) {
      case K::GroupOpen: factor.push_back(factor.back() * d.repeat); break;
      case K::GroupClose: factor.pop_back(); break;
      case K::Exponent:
      case K::Integer:
      case K::Text: total += factor.back(); break;
      // Skips, literals, scale factors and record ends take no value.
      default: break;
    }
  }
  return total;
}

// Every layout the programs write, with the number of values it takes.
struct ProgramLayout {
  const char* notation;
  int dataFields;
};

// Each entry is a notation the programs write, with the number of values it takes. Layouts made
// only of literals and skips, such as the banner and the headings, count 0, and the 1P before each
// field is its own descriptor that takes no value.
constexpr ProgramLayout kProgramLayouts[] = {
    // Gauss-Legendre rule stops
    {"(/,/,/,/,/,/,/,/,/,50X,'*****  ERROR IN SUBROUTINE DGAUSS *****',/,/,/,40X,'THE FOLLOWING VALUES WHERE "
     "SPECIFIED',/,/,30X,'LOWER LIMIT OF INTEGRATION   A = ',D20.12,/,30X,'UPPER LIMIT OF INTEGRATION   B = "
     "',D20.12,/,17X,'NUMBER OF GAUSSIAN INTEGRATION POINTS     N = ',I5,/,/,35X,'YOU VIOLATED THE CONDITION THAT "
     "LIMIT B MUST BE GREATER OR EQUAL THEN LIMIT  A',/,/,30X,'PROGRAM SHALL STOP AFTER FORMAT 1  IN SUBROUTINE  "
     "DGAUSS')",
     3},
    {"(/,/,/,/,/,40X,'*****  ERROR FLAG FROM SUBROUTINE DGAUSS *****',/,/,20X,'SUBROUTINE  DGAUSS  DOES NOT CONTAIN "
     "THE  N= ',I3,' ROOTS AND WEIGHT FACTORS',/,20X,'FOR THE GAUSS-LEGENDRE QUADRADURE INTEGRATION SCHEME, THEY MUST "
     "BE ADDED ',/,30X,'PROGRAM SHALL END AFTER FORMAT 4000  IN SUBROUTINE  DGAUSS')",
     1},
    {"(/,/,/,/,/,/,/,/,/,/,30X,'*****  ERROR IN SUBROUTINE  DGAUSS  *****',/,/,30X,'DGAUSS WAS CALLED WITH  A = "
     "',D20.12,/,54X,'B = ',D20.12,/,51X,'  N  = ',I3,/,/,/,10X,'THIS SUBROUTINE CAN NOT HANDLE AN INTEGRAL WHERE BOTH "
     "THE UPPER AND LOWER LIMITS OF INTEGRATION ARE INFINITE',/,/,/,20X,'WHAT TO DO ...DEFINE A NEW PROBLEM SUCH "
     "THAT',/,/,20X,'F(X)*DX (-INF,+INF)  =  F(X)*DX (-INF,0)  +  F(X)*DX (0,+INF)   WHERE  INF = 1.D+20 "
     "',/,/,20X,'PROGRAM SHALL END AFTER FORMAT 90000 IN SUBROUTINE DGAUSS')",
     3},
    // Start-up banner
    {"('+','Plumex3 - Verodyne from a',' Patch Source. Quorwen. Ver. 2.01',/)", 0},
    // Listing
    {"(10X,'Plumex3',/,10X,8('*'),/,10X,'ANALYTICAL SOLUTION FOR 3-D SOLUTE TRANSPORT',/,10X,'FROM A PATCH SOURCE WITH "
     "TIME-VARYING CONCENTRATION',/,/,10X,'SEMI-INFINITE IN X: X>=0',/,10X,'INFINITE IN Y',/,10X,'FINITE IN Z: "
     "0<=Z<=L',/,/,/)",
     0},
    {"(10X,A70,/,/)", 1},
    {"(10X,'INPUT DATA',/,10X,10('='),/,/,10X,'TRANSPORT PARAMETERS',/,10X,20('-'),/,10X,'AVERAGE LINEAR GROUNDWATER "
     "VELOCITY = ',1P,E12.3,/,10X,'LONGITUDINAL DISPERSIVITY           = ',1P,E12.3,/,10X,'HORIZONTAL TRANSVERSE "
     "DISPERSIVITY  = ',1P,E12.3,/,10X,'VERTICAL TRANSVERSE DISPERSIVITY    = ',1P,E12.3,/,10X,'EFFECTIVE DIFFUSION "
     "COEFFICIENT     = ',1P,E12.3)",
     5},
    {"(10X,'AQUIFER THICKNESS                   = ',1P,E12.3,/)", 1},
    {"(10X,'SOLUTE PROPERTIES',/,10X,17('-'),/,10X,'CONTAMINANT DECAY CONSTANT          = "
     "',1P,E12.3,/,10X,'RETARDATION FACTOR                  = ',1P,E12.3)",
     2},
    {"(/,10X,'SOLUTION PARAMETERS',/,10X,19('-'),/,10X,'NUMBER OF GAUSS POINTS              = ',I4,/,10X,'NUMBER OF "
     "TERMS IN SERIES           = ',I4)",
     2},
    {"(/,10X,'PATCH DIMENSIONS',/,10X,16('-'),/,10X,'SOURCE WIDTH                        = ',1P,E12.3,/,10X,'BOTTOM OF "
     "SOURCE LOCATED AT Z1      = ',1P,E12.3,/,10X,'TOP OF SOURCE LOCATED AT Z2         = ',1P,E12.3,/)",
     3},
    // Source sections
    {"(/,10X,'INFLOW CONCENTRATION HISTORY',/,10X,28('-'),/,10X,'CONSTANT CONCENTRATION CO           = ',1P,E12.3,/,/)",
     1},
    {"(/,10X,'INFLOW CONCENTRATION HISTORY',/,10X,28('-'),/,10X,'INITIAL CONCENTRATION CO            = "
     "',1P,E12.3,/,10X,'SOURCE DECAY CONSTANT               = ',1P,E12.3,/)",
     2},
    {"(/,10X,'INFLOW CONCENTRATION HISTORY',/,10X,28('-'),/,12X,'   TIME  ',4X,'CONCENTRATION',/)", 0},
    {"(10X,1P,E12.3,2X,1P,E12.3)", 2},
    {"(/,/,10X,'CONSTRUCTED INFLOW CONC. HISTOGRAM',/,10X,'==================================',/,18X,'TIME "
     "INTERVAL',10X,'CONCENTRATION',/)",
     0},
    {"(10X,1P,E12.3,' - ',1P,E12.3,3X,1P,E12.3)", 3},
    {"(10X,1P,E12.3,' --> INFINITY ',4X,1P,E12.3)", 2},
    {"(/,/,10X,'SPECIFIED INFLOW CONC. HISTOGRAM',/,10X,'================================',/,14X,'START OF "
     "INTERVAL',10X,'CONCENTRATION',/)",
     0},
    {"(14X,1P,E12.3,13X,1P,E12.3)", 2},
    // Breakthrough-curve run
    {"(' CALCULATING CONCENTRATIONS FOR BTC AT TIME :',/)", 0},
    {"('+',1P,E12.3)", 1},
    {"(7X,5(1X,1P,E12.3))", 5},
    // Distribution run and grid files
    {"(I5,1X,I5,1X,I5)", 3},
    {"(A)", 1},
    {"(1X,I6,A1,E11.5)", 3},
    {"(1X,1P,E12.3)", 1},
    {"(3(1X,1P,E12.3))", 3},
    {"(/,/,' CALCULATING CONCENTRATION DISTRIBUTIONS',/)", 0},
    {"(/,/,' CALCULATING CONCENTRATION DISTRIBUTIONS')", 0},
    {"(/,' concentration distribution at time : ',1P,E12.3,/)", 1},
    {"('+',3(1P,E12.3))", 3},
};

TEST(ParseLayout, EveryProgramLayoutParses) {
  for (const ProgramLayout& row : kProgramLayouts) {
    SCOPED_TRACE(row.notation);
    RecordLayout layout;
    // The assignment sits inside ASSERT_NO_THROW so that a parse error is reported for its row
    // instead of escaping the test.
    ASSERT_NO_THROW(layout = parseLayout(row.notation));
    EXPECT_EQ(dataFieldsPerPass(layout), row.dataFields);
  }
}

TEST(ParseLayout, DescriptorsCarryTheirNumbers) {
  // The doubled quote in 'it''s' becomes one quote, -1P is a scale descriptor with a negative
  // factor, and 8('*') folds to a single literal, which makes ten items.
  const RecordLayout layout = parseLayout("(10X,'it''s',-1P,E12.3,D20.12,I5,A,A70,/,8('*'))");
  ASSERT_EQ(layout.items.size(), 10u);
  const auto& it = layout.items;
  EXPECT_EQ(it[0].kind, K::Skip);
  EXPECT_EQ(it[0].width, 10);
  EXPECT_EQ(it[1].kind, K::Literal);
  EXPECT_EQ(it[1].text, "it's");
  EXPECT_EQ(it[2].kind, K::Scale);
  EXPECT_EQ(it[2].scale, -1);
  EXPECT_EQ(it[3].kind, K::Exponent);
  EXPECT_EQ(it[3].letter, 'E');
  EXPECT_EQ(it[3].width, 12);
  EXPECT_EQ(it[3].digits, 3);
  EXPECT_EQ(it[4].kind, K::Exponent);
  EXPECT_EQ(it[4].letter, 'D');
  EXPECT_EQ(it[4].width, 20);
  EXPECT_EQ(it[4].digits, 12);
  EXPECT_EQ(it[5].kind, K::Integer);
  EXPECT_EQ(it[5].width, 5);
  EXPECT_EQ(it[6].kind, K::Text);
  // A plain A has width 0, which the text renderer takes as "write the whole text".
  EXPECT_EQ(it[6].width, 0);
  EXPECT_EQ(it[7].kind, K::Text);
  EXPECT_EQ(it[7].width, 70);
  EXPECT_EQ(it[8].kind, K::EndRecord);
  // A group holding one literal is that literal repeated, and the last group
  // opened at the outermost level.
  EXPECT_EQ(it[9].kind, K::Literal);
  EXPECT_EQ(it[9].text, "********");
  // The folded 8('*') still counts as the last outermost group, so reversion points at index 9
  // even though no GroupOpen is left.
  EXPECT_EQ(layout.reversionIndex, 9u);
}

TEST(ParseLayout, GroupsAreMatchedAndTheReversionPointIsTheLastOutermostGroup) {
  struct Row {
    const char* notation;
    // Indices count the group items themselves. In (I1,2(I1,3(1X,I2)),I4) the items run I1, open,
    // I1, open, 1X, I2, close, close, I4, so the groups span 1 to 7 and 3 to 6. A group written
    // without a count, as in (A,'x'), has repeat 1.
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // open index, close index
    std::vector<int> repeats;
    std::size_t reversionIndex;
  };
  const Row rows[] = {
      {"(I5,1X,I5)", {}, {}, 0},
      {"(7X,5(1X,1P,E12.3))", {{1, 5}}, {5}, 1},
      // Nested: the reversion point is the outer group, not the inner one.
      {"(I1,2(I1,3(1X,I2)),I4)", {{1, 7}, {3, 6}}, {2, 3}, 1},
      {"(2(I1),' ',(A,'x'),I3)", {{0, 2}, {4, 7}}, {2, 1}, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.notation);
    const RecordLayout layout = parseLayout(row.notation);
    EXPECT_EQ(layout.reversionIndex, row.reversionIndex);
    for (std::size_t g = 0; g < row.groups.size(); ++g) {
      const auto [open, close] = row.groups[g];
      ASSERT_LT(close, layout.items.size());
      EXPECT_EQ(layout.items[open].kind, K::GroupOpen);
      EXPECT_EQ(layout.items[open].repeat, row.repeats[g]);
      EXPECT_EQ(layout.items[open].match, close);
      EXPECT_EQ(layout.items[close].kind, K::GroupClose);
      EXPECT_EQ(layout.items[close].match, open);
    }
  }
}

TEST(ParseLayout, BlanksOutsideLiteralsAndAnEmptyLayout) {
  // Blanks between descriptors are dropped but kept inside a literal. An empty outer layout parses
  // to no items, while an empty inner group is refused below.
  const RecordLayout spaced = parseLayout(" ( 10X , ' a ' , I3 ) ");
  ASSERT_EQ(spaced.items.size(), 3u);
  EXPECT_EQ(spaced.items[1].text, " a ");
  EXPECT_TRUE(parseLayout("()").items.empty());
}

TEST(ParseLayout, MalformedLayoutsAreRefused) {
  struct Row {
    const char* notation;
    const char* message;
  };
  // Columns count from 1 in the notation as given. I, / and literals take no count in front, so a
  // repeat needs a group, and only P takes a sign. Descriptors must be upper case, and 1PE12.3
  // needs a comma after P. The last row opens a ninth group inside the outer parentheses, and its
  // error falls on the column just after that group opens.
  const Row rows[] = {
      {"", "bad record layout at column 1: a layout starts with '(': "},
      {"10X", "bad record layout at column 1: a layout starts with '(': 10X"},
      {"(10X", "bad record layout at column 5: missing ')': (10X"},
      {"(10X,)", "bad record layout at column 6: descriptor expected: (10X,)"},
      {"(,10X)", "bad record layout at column 2: descriptor expected: (,10X)"},
      {"(10X 'a')", "bad record layout at column 6: expected ',' or ')': (10X 'a')"},
      {"(1PE12.3)", "bad record layout at column 4: expected ',' or ')': (1PE12.3)"},
      {"(X)", "bad record layout at column 3: X needs a column count, as in 1X: (X)"},
      {"(0X)", "bad record layout at column 4: column count must be at least 1: (0X)"},
      {"(-1X)", "bad record layout at column 4: only a scale factor takes a sign: (-1X)"},
      {"(-P)", "bad record layout at column 3: a sign must be followed by digits: (-P)"},
      {"(P)", "bad record layout at column 3: P needs a scale factor, as in 1P: (P)"},
      {"(E12)", "bad record layout at column 5: an exponent field is written Ew.d: (E12)"},
      {"(E.3)", "bad record layout at column 3: digits expected: (E.3)"},
      {"(E0.3)", "bad record layout at column 4: field width must be at least 1: (E0.3)"},
      {"(E30.19)", "bad record layout at column 8: too many digits after the point: (E30.19)"},
      {"(I0)", "bad record layout at column 4: field width must be at least 1: (I0)"},
      {"(A0)", "bad record layout at column 4: field width must be at least 1: (A0)"},
      {"(3I4)", "bad record layout at column 4: this descriptor takes no count in front (use a group): (3I4)"},
      {"(2/)", "bad record layout at column 4: this descriptor takes no count in front (use a group): (2/)"},
      {"(2'ab')", "bad record layout at column 4: this descriptor takes no count in front (use a group): (2'ab')"},
      {"('abc)", "bad record layout at column 7: unterminated literal: ('abc)"},
      {"(2())", "bad record layout at column 5: empty group: (2())"},
      {"(0(I1))", "bad record layout at column 4: repeat count must be at least 1: (0(I1))"},
      {"(Q5)", "bad record layout at column 2: descriptor expected: (Q5)"},
      {"(i5)", "bad record layout at column 2: descriptor expected: (i5)"},
      {"(I3))", "bad record layout at column 5: text after the final ')': (I3))"},
      {"(100000X)", "bad record layout at column 8: number too large: (100000X)"},
      {"((((((((((I1))))))))))", "bad record layout at column 11: groups nested too deeply: ((((((((((I1))))))))))"},
  };
  // Any exception other than std::invalid_argument escapes and fails the test; a notation that
  // parses is recorded as a failure.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.notation);
    try {
      parseLayout(row.notation);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

// The outer parentheses plus eight nested groups, one level fewer than the refused row above.
TEST(ParseLayout, EightNestedGroupsAreAllowed) { EXPECT_NO_THROW(parseLayout("(((((((((I1)))))))))")); }

}  // namespace
}  // namespace plumex::records
