/*
 * Checks the record writer. parseLayout turns a parenthesized notation into a RecordLayout, and
 * writeRecords drives it over a list of values, writing records ended by CR LF to a TextOutput
 * held in memory. The same records go either to a file, where the first character is data, or to a
 * console, where it is carriage control. On the console, that character becomes line ends, returns
 * or a form feed, and each line end waits for the next record or the close. writeText puts one
 * layout's output into a string of fixed length, and openFile covers a job file that stays
 * unchanged until the first write.
 */
#include "records/text_output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/run_stop.hpp"

namespace plumex::records {
namespace {

using Values = std::vector<FieldValue>;

// Runs one layout over the values in a fresh in-memory file and returns its bytes.
std::string fileBytes(const char* notation, const Values& values) {
  TextOutput out = TextOutput::memoryFile();
  writeRecords(out, parseLayout(notation), values);
  return out.contents();
}

struct WalkRow {
  const char* notation;
  Values values;
  std::string expected;  // bytes of the text file
};

TEST(WriteRecords, WalksWholeLayouts) {
  // Each string is thirteen columns: the 1X and one E12.3 field at scale 1P.
  const std::string thirteen[] = {"    1.000E+00", "    2.000E+00", "    3.000E+00", "    4.000E+00",
                                  "    5.000E+00", "    6.000E+00", "    7.000E+00"};
  // In the reversion row, the first pass takes six values and writes 1[2][3]|456. Reversion then
  // restarts at 3(I1) for 789, then 0 and 1, with the third I1 left empty. In the nested row, the
  // first pass takes seven values for 12-3-45-6-7|. The outer group then writes 8-9-, including
  // the literal that comes before the field with no value.
  const WalkRow rows[] = {
      {"(10X,'AQUIFER THICKNESS                   = ',1P,E12.3,/)",
       {10.0},
       "          AQUIFER THICKNESS                   =    1.000E+01\r\n\r\n"},
      // 7 values: 72 columns, then the group again without the 7X indent: 26.
      {"(7X,5(1X,1P,E12.3))",
       {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0},
       "       " + thirteen[0] + thirteen[1] + thirteen[2] + thirteen[3] + thirteen[4] + "\r\n" + thirteen[5] +
           thirteen[6] + "\r\n"},
      // 3 values: 46 columns; the fields without a value leave nothing, not even the 1X.
      {"(7X,5(1X,1P,E12.3))", {1.0, 2.0, 3.0}, "       " + thirteen[0] + thirteen[1] + thirteen[2] + "\r\n"},
      // 2N values: N records of 36 columns, each with its 10 blanks.
      {"(10X,1P,E12.3,2X,1P,E12.3)",
       {1.0, 2.0, 3.0, 4.0},
       "             1.000E+00     2.000E+00\r\n             3.000E+00     4.000E+00\r\n"},
      // No values: literals up to the first data field, then the record ends.
      {"(10X,'abc',I3,'def')", {}, "          abc\r\n"},
      {"(10X)", {}, "\r\n"},
      {"(I3,'x')", {}, "\r\n"},
      {"('+','Plumex3 - Verodyne from a',' Patch Source. Quorwen. Ver. 2.01',/)",
       {},
       "+Plumex3 - Verodyne from a Patch Source. Quorwen. Ver. 2.01\r\n\r\n"},
      // nX writes nothing by itself; a later character fills the gap.
      {"(I3,5X)", {std::int32_t{1}}, "  1\r\n"},
      {"(I2,3X,'a')", {std::int32_t{1}}, " 1   a\r\n"},
      {"(10X,8('*'))", {}, "          ********\r\n"},
      {"(/,'a',/,/,'b')", {}, "\r\na\r\n\r\nb\r\n"},
      {"('x',A5,A)", {std::string_view("ab"), std::string_view("cdef")}, "x   abcdef\r\n"},
      // A field that does not fit shows asterisks and the record goes on.
      {"(I2,'|')", {std::int32_t{123}}, "**|\r\n"},
      // The scale factor holds through the reversion to the start.
      {"(E12.3,1P,E12.3)", {1.0, 1.0, 1.0, 1.0}, "   0.100E+01   1.000E+00\r\n   1.000E+00   1.000E+00\r\n"},
      // Reversion goes to the last group opened at the outermost level, with its count.
      {"(I1,2('[',I1,']'),'|',3(I1))",
       {std::int32_t{1}, std::int32_t{2}, std::int32_t{3}, std::int32_t{4}, std::int32_t{5}, std::int32_t{6},
        std::int32_t{7}, std::int32_t{8}, std::int32_t{9}, std::int32_t{0}, std::int32_t{1}},
       "1[2][3]|456\r\n789\r\n01\r\n"},
      // ... the outer group of a nest; literals before a field without a value are written.
      {"(I1,2(I1,2('-',I1)),'|')",
       {std::int32_t{1}, std::int32_t{2}, std::int32_t{3}, std::int32_t{4}, std::int32_t{5}, std::int32_t{6},
        std::int32_t{7}, std::int32_t{8}, std::int32_t{9}},
       "12-3-45-6-7|\r\n8-9-\r\n"},
  };
  for (const WalkRow& row : rows) {
    SCOPED_TRACE(row.notation);
    EXPECT_EQ(fileBytes(row.notation, row.values), row.expected);
  }
}

// The first call ends at scale 1P, yet the second writes 0.200E+01. records() counts the value
// record, the empty record from the slash, and the second call's record.
TEST(WriteRecords, EachCallStartsWithScaleZeroAndCountsItsRecords) {
  TextOutput out = TextOutput::memoryFile();
  static const RecordLayout scaled = parseLayout("(1P,E12.3,/)");
  static const RecordLayout plain = parseLayout("(E12.3)");
  writeRecords(out, scaled, {2.0});
  writeRecords(out, plain, {2.0});
  EXPECT_EQ(out.contents(), "   2.000E+00\r\n\r\n   0.200E+01\r\n");
  EXPECT_EQ(out.records(), 3);
}

// A field given a value of the wrong type, or values that a layout can never take, throw
// invalid_argument. For example, (I3,2('*')) takes one value per pass and its reversion group
// takes none, so the second value is left over.
TEST(WriteRecords, ProgrammingErrorsAreRefused) {
  TextOutput out = TextOutput::memoryFile();
  EXPECT_THROW(writeRecords(out, parseLayout("(I5)"), {1.0}), std::invalid_argument);
  EXPECT_THROW(writeRecords(out, parseLayout("(E12.3)"), {std::int32_t{1}}), std::invalid_argument);
  EXPECT_THROW(writeRecords(out, parseLayout("(A)"), {1.0}), std::invalid_argument);
  // Values left over by a layout (or a reversion part) that takes none.
  EXPECT_THROW(writeRecords(out, parseLayout("('x')"), {1.0}), std::invalid_argument);
  EXPECT_THROW(writeRecords(out, parseLayout("(I3,2('*'))"), {std::int32_t{1}, std::int32_t{2}}),
               std::invalid_argument);
}

struct ConsoleRow {
  const char* name;
  std::vector<std::string> records;
  std::string expected;  // console bytes, the close's final line end included
};

// The rows show each first character's effect. A blank starts a new line, + returns to column 1, 0
// gives two line ends, 1 gives a line end and a form feed, 2 gives three and 9 gives ten. An &
// continues the same line, and any other character acts as a blank. Line ends come before the
// text, so the close supplies the last one, even when nothing was written.
TEST(Console, CarriageControl) {
  const ConsoleRow rows[] = {
      {"blank", {" TEXT"}, "\r\nTEXT\r\n"},
      {"plus overwrites", {"+A", "+B"}, "\rA\rB\r\n"},
      {"zero", {"0X"}, "\r\n\r\nX\r\n"},
      {"one", {"1X"}, "\r\n\fX\r\n"},
      {"two", {"2X"}, "\r\n\r\n\r\nX\r\n"},
      {"nine", {"9X"}, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nX\r\n"},
      {"ampersand continues",
       {" A", "&B"},
       "\r\nA"
       "B\r\n"},
      {"other character dropped", {"QX"}, "\r\nX\r\n"},
      {"empty record", {"", ""}, "\r\n\r\n\r\n"},
      {"control only", {"+"}, "\r\r\n"},
      {"nothing written", {}, "\r\n"},
  };
  for (const ConsoleRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh console for each row keeps one row's pending line end out of the next.
    TextOutput console = TextOutput::memoryConsole();
    for (const std::string& r : row.records) console.writeRecord(r);
    console.close();
    EXPECT_EQ(console.contents(), row.expected);
  }
}

// The same three calls go to both outputs, so the two expected strings differ only in how each
// record's first character is treated.
TEST(Console, LayoutsOnTheConsoleAndTheSameInAFile) {
  static const RecordLayout progress = parseLayout("('+',1P,E12.3)");
  static const RecordLayout heading = parseLayout("(' TEXT',/)");
  TextOutput console = TextOutput::memoryConsole();
  TextOutput file = TextOutput::memoryFile();
  for (TextOutput* out : {&console, &file}) {
    writeRecords(*out, heading);
    writeRecords(*out, progress, {1.0});
    writeRecords(*out, progress, {2.0});
    out->close();
  }
  // The heading at column 1 of a new line, an empty line, one number changing in place.
  EXPECT_EQ(console.contents(), "\r\nTEXT\r\n\r   1.000E+00\r   2.000E+00\r\n");
  // In a file the control characters are data.
  EXPECT_EQ(file.contents(), " TEXT\r\n\r\n+   1.000E+00\r\n+   2.000E+00\r\n");
}

// writeFreeForm leaves a line end pending just as writeRecord does. endPendingLine writes it at
// once, which gives the second CR LF in the contents. A closed output refuses further writes with
// logic_error.
TEST(Console, LineEndIsPendingAfterEveryRecordUntilTheClose) {
  TextOutput console = TextOutput::memoryConsole();
  EXPECT_FALSE(console.lineEndPending());
  console.writeRecord("+x");
  EXPECT_TRUE(console.lineEndPending());
  console.endPendingLine();
  EXPECT_FALSE(console.lineEndPending());
  writeFreeForm(console, "prompt: ");
  EXPECT_TRUE(console.lineEndPending());
  console.close();
  console.close();  // a second close adds nothing
  EXPECT_FALSE(console.lineEndPending());
  EXPECT_FALSE(console.isOpen());
  EXPECT_EQ(console.contents(), "\rx\r\n\r\nprompt: \r\n");
  EXPECT_THROW(console.writeRecord(" late"), std::logic_error);
}

// The banner starts with +, so it opens with a CR, and its slash adds an empty record. The prompt
// then starts on a new line, and the empty writeFreeForm and the close each add one more line end.
TEST(Console, StartUpOfPlumex3) {
  static const RecordLayout banner =
      parseLayout("('+','Plumex3 - Verodyne from a',' Patch Source. Quorwen. Ver. 2.01',/)");
  TextOutput console = TextOutput::memoryConsole();
  writeRecords(console, banner);
  writeFreeForm(console, "INPUT JOBID FOR FILE SPECIFICATION: ");
  writeFreeForm(console);
  console.close();
  EXPECT_EQ(console.contents(),
            "\rPlumex3 - Verodyne from a Patch Source. Quorwen. Ver. 2.01"
            "\r\n"
            "\r\nINPUT JOBID FOR FILE SPECIFICATION: "
            "\r\n"
            "\r\n");
}

// A free-form record begins with one blank, which a console would read as carriage control; the
// empty call still writes that blank.
TEST(WriteFreeForm, InAFileTheTextFollowsOneBlank) {
  TextOutput file = TextOutput::memoryFile();
  writeFreeForm(file, "abc");
  writeFreeForm(file);
  EXPECT_EQ(file.contents(), " abc\r\n \r\n");
}

// 1X, I6, A1 and E11.5 add up to exactly the 19 columns asked for. Shorter output is padded with
// blanks, as (I3) is to 5, and with no values the result is blanks only.
TEST(WriteText, ExactLengthBlankFilled) {
  static const RecordLayout grid = parseLayout("(1X,I6,A1,E11.5)");
  EXPECT_EQ(writeText(grid, {std::int32_t{11}, std::string_view("*"), 10.0}, 19), "     11*0.10000E+02");
  EXPECT_EQ(writeText(grid, {std::int32_t{165}, std::string_view("*"), 5.0}, 19), "    165*0.50000E+01");
  EXPECT_EQ(writeText(parseLayout("(I3)"), {std::int32_t{7}}, 5), "  7  ");
  EXPECT_EQ(writeText(parseLayout("(I3)"), {}, 2), "  ");
}

// Each row needs more than 2 characters or a second record: three digits, a slash, or a reversion
// to a new record for the second value. Each ends the run with TextTooLong.
TEST(WriteText, TooLongOrASecondRecordIsAnInputOutputFailure) {
  const struct {
    const char* notation;
    Values values;
  } rows[] = {
      {"(I3)", {std::int32_t{7}}},
      {"('a',/)", {}},
      {"(I1)", {std::int32_t{1}, std::int32_t{2}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.notation);
    try {
      writeText(parseLayout(row.notation), row.values, 2);
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, 4);
      ASSERT_TRUE(stop.ioFailure.has_value());
      EXPECT_EQ(stop.ioFailure->kind, IoFailureKind::TextTooLong);
    }
  }
}

// A job file keeps its old contents until the run first writes to it.
class JobFile : public ::testing::Test {
 protected:
  // The file holds old contents before each test, so any truncation shows in read().
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("plumex_text_output_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "JOB.LST").string();
    std::ofstream(path_, std::ios::binary) << "old contents\r\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
  std::string path_;
};

// Opening and closing without a write must keep the old contents; only the first write replaces
// them.
TEST_F(JobFile, CutOnlyAtTheFirstWrite) {
  TextOutput untouched = TextOutput::openFile(path_);
  untouched.close();
  EXPECT_EQ(read(), "old contents\r\n");

  TextOutput written = TextOutput::openFile(path_);
  writeRecords(written, parseLayout("('new',/)"));
  written.close();
  EXPECT_EQ(read(), "new\r\n\r\n");
}

// The parent directory does not exist, so the file cannot be created, and the failure names the
// file exactly as given.
TEST_F(JobFile, AnOutputFileThatCannotBeOpenedStopsTheRun) {
  const std::string name = (dir_ / "missing" / "JOB.OBS").string();
  try {
    TextOutput::openFile(name);
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.status, 4);
    ASSERT_TRUE(stop.ioFailure.has_value());
    EXPECT_EQ(stop.ioFailure->kind, IoFailureKind::OpenOutput);
    EXPECT_EQ(stop.ioFailure->file, name);
  }
}

}  // namespace
}  // namespace plumex::records
