/*
 * Checks the tooling layer's reading and text helpers on fixed inputs: file refusals with their
 * statuses, CSV quoting, RFC 4180 reading with line numbers, number and name formatting,
 * ResultsError statuses, and UTF-8 and printable text. Each refusal is checked by its status and
 * its exact message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "files.hpp"
#include "tooling/csv.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::tooling {
namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  const fs::path dir = fs::temp_directory_path() / ("plumex_reading_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.toml");
  test::writeFile(dir / "job.toml", "[aquifer]\n");
  test::writeFile(dir / "big.toml", std::string(2000, '#'));
  // Opening a FIFO for reading waits for a writer, so this case hangs the test unless the FIFO is
  // refused without a blocking open.
  ASSERT_EQ(::mkfifo((dir / "pipe.toml").c_str(), 0600), 0);
  EXPECT_EQ(readRegularFile(dir / "job.toml", "job file"), "[aquifer]\n");
  struct Case {
    fs::path path;
    int status;
    std::string message;
  } cases[] = {
      {dir / "none.toml", USAGESTATUS, (dir / "none.toml").string() + ": no such job file"},
      {dir / "folder.toml", USAGESTATUS, (dir / "folder.toml").string() + ": is a folder, not a job file"},
      {dir / "pipe.toml", USAGESTATUS, (dir / "pipe.toml").string() + ": is a FIFO, not a job file"},
      {"/dev/zero", USAGESTATUS, "/dev/zero: is a device, not a job file"},
      // A name a file gives may hold any character: the message stays one printable line.
      {dir / "two\nlines\x1b.csv", USAGESTATUS, (dir / "two\\nlines\\x1b.csv").string() + ": no such job file"},
      {dir / "big.toml", REFUSEDSTATUS,
       (dir / "big.toml").string() + ": holds 2000 bytes, more than the 1000 bytes a job file may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      // With a 1000-byte limit, big.toml's 2000 bytes get REFUSEDSTATUS and every wrong path gets
      // USAGESTATUS; the newline and escape byte in a name come back as backslash escapes.
      readRegularFile(c.path, "job file", 1000);
      ADD_FAILURE() << "read";
    } catch (const Failure& e) {
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A kind that begins with a vowel takes "an".
  for (const auto& [path, message] :
       {std::pair{dir / "folder.toml", (dir / "folder.toml").string() + ": is a folder, not an uncertainty file"},
        std::pair{dir / "big.toml", (dir / "big.toml").string() +
                                        ": holds 2000 bytes, more than the 1000 bytes an uncertainty file may hold"}}) {
    SCOPED_TRACE(path.string());
    try {
      // The kind is spliced into the message, and its first letter chooses the article.
      readRegularFile(path, "uncertainty file", 1000);
      ADD_FAILURE() << "read";
    } catch (const Failure& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  fs::remove_all(dir);
}

TEST(ReadRegularFile, ByteOrderMarkIsDropped) {
  EXPECT_EQ(withoutByteOrderMark("\xEF\xBB\xBFwell,x\n"), "well,x\n");
  EXPECT_EQ(withoutByteOrderMark("well,x\n"), "well,x\n");
}

TEST(Csv, CellsAreQuotedAndFormulasMadeText) {
  struct Case {
    const char* text;
    const char* cell;
  } cases[] = {
      {"MW-1", "MW-1"},
      {"MW 1, north", "\"MW 1, north\""},
      {"the \"deep\" well", "\"the \"\"deep\"\" well\""},
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "'+1"},
      {"-cmd", "'-cmd"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A comma, quote or newline makes a quoted cell with its inner quotes doubled. A leading =, +,
    // -, @ or tab gets an apostrophe so a spreadsheet reads the cell as text, and the HYPERLINK
    // cell gets both.
    EXPECT_EQ(csvText(c.text), c.cell);
  }
  CsvTable table;
  table.text("well").text("time").text("concentration").endRow();
  table.text("=A1").number(-2.5).number(std::nan("")).endRow();
  table.text("W,2").formatted("1.000E+00").number(1e-7).endRow();
  // NaN becomes an empty cell, other numbers are written in their shortest digits, and formatted()
  // text passes through unchanged.
  EXPECT_EQ(table.str(), "well,time,concentration\n'=A1,-2.5,\n\"W,2\",1.000E+00,1e-07\n");
}

// The reader of the CSV files users give: RFC 4180 fields, the line each
// record begins on, and its refusals naming the file and the line.
TEST(Csv, RecordsAreReadWithTheirLines) {
  CsvRecords records(
      "\xEF\xBB\xBFwell, time\r\n# a remark\n\n \"MW-1, north\" ,\"say \"\"hi\"\"\"\r\n\"two\nlines\",,3\nlast",
      "m.csv");
  std::vector<std::vector<std::string>> read;
  std::vector<int> lines;
  std::vector<std::string> fields;
  int line = 0;
  while (records.next(fields, line)) {
    read.push_back(fields);
    lines.push_back(line);
  }
  EXPECT_EQ(read, (std::vector<std::vector<std::string>>{
                      {"well", "time"}, {"MW-1, north", "say \"hi\""}, {"two\nlines", "", "3"}, {"last"}}));
  EXPECT_EQ(lines, (std::vector<int>{1, 4, 5, 7}));

  for (const auto& [text, message] :
       {std::pair{"a,b\n1,\"2\n3\n", "m.csv:2: a quoted field has no closing quote"},
        std::pair{"a\n\"x\ny\" z\n", "m.csv:3: text after the closing quote of a field"}}) {
    SCOPED_TRACE(text);
    CsvRecords refused(text, "m.csv");
    try {
      while (refused.next(fields, line)) {
      }
      ADD_FAILURE() << "accepted";
    } catch (const Failure& e) {
      EXPECT_EQ(e.status(), REFUSEDSTATUS);
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(Text, NumbersForFilesAndForMessages) {
  EXPECT_EQ(shortestText(30.0), "30");
  EXPECT_EQ(shortestText(0.005), "0.005");
  EXPECT_EQ(shortestText(1e-7), "1e-07");
  // shortestText gives the fewest digits that read back to the same double, so 0.1 + 0.2 needs all
  // 17; messageNumber keeps at most six significant digits.
  EXPECT_EQ(shortestText(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(shortestText(std::nan("")), "nan");
  EXPECT_EQ(shortestText(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(messageNumber(std::numeric_limits<double>::max()), "1.79769e+308");
  EXPECT_EQ(messageNumber(0.004), "0.004");
  EXPECT_EQ(messageNumber(250), "250");
  // A float32 as the grid files hold it: its own shortest digits, not the double's.
  EXPECT_EQ(shortestFloatText(0.1f), "0.1");
  EXPECT_EQ(shortestText(static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(shortestFloatText(16777217.0f), "16777216");
  EXPECT_EQ(shortestFloatText(1e-7f), "1e-07");
  EXPECT_EQ(twoDigits(1), "01");
  EXPECT_EQ(twoDigits(10), "10");
  EXPECT_EQ(twoDigits(123), "123");
}

TEST(Text, NamesBecomeSafeFileNameParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"cis-DCE", "cis-DCE"},   {"vinyl chloride", "vinyl_chloride"}, {"../x/y", ".._x_y"}, {"1,1-DCA", "1_1-DCA"},
      {"Ni\xc3\xb1o", "Ni__o"},  // each byte of a UTF-8 character
  };
  // Letters, digits, '-' and '.' stay; a space, slash, comma or any byte of a non-ASCII character
  // becomes '_', so no part can hold a path separator.
  for (const auto& [name, part] : cases) EXPECT_EQ(fileNamePart(name), part) << name;
}

TEST(ResultsFailure, EachKindHasItsStatusAndTheMessageStays) {
  const struct {
    ResultsError::Kind kind;
    int status;
  } cases[] = {{ResultsError::Kind::unusable, USAGESTATUS},
               {ResultsError::Kind::refused, REFUSEDSTATUS},
               {ResultsError::Kind::failed, IOSTATUS}};
  // Each kind maps to its status and the message is kept unchanged; when nothing is thrown,
  // asFailure returns the body's own value.
  for (const auto& c : cases) {
    try {
      asFailure([&]() -> int { throw ResultsError(c.kind, "out/JOB.nc: cannot be read"); });
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.status(), c.status);
      EXPECT_EQ(std::string(f.what()), "out/JOB.nc: cannot be read");
    }
  }
  EXPECT_EQ(asFailure([] { return 7; }), 7);
}

TEST(Text, OldTitlesBecomeUtf8AndMessagesPrintable) {
  EXPECT_EQ(utf8Text("Stra\xDF"
                     "e"),
            "Stra\xC3\x9F"
            "e");  // Latin-1 sharp s
  EXPECT_EQ(utf8Text("Stra\xC3\x9F"
                     "e"),
            "Stra\xC3\x9F"
            "e");                           // already UTF-8
  EXPECT_FALSE(isUtf8("\xC0\xAF"));         // overlong
  EXPECT_FALSE(isUtf8("\xED\xA0\x80"));     // a surrogate
  EXPECT_TRUE(isUtf8("\xF0\x9F\x92\xA7"));  // U+1F4A7
  // characterCount counts code points: the two bytes of the micro sign count once, so the result
  // is 4.
  EXPECT_EQ(characterCount("\xC2\xB5g/L"), 4u);
  // printable writes control characters and bytes that are not UTF-8 as backslash escapes in
  // lowercase hex, so a message stays on one line and no escape sequence reaches the terminal.
  EXPECT_EQ(printable("MW-1\n\x1b[31mred\t\xFF"), "MW-1\\n\\x1b[31mred\\t\\xff");
  EXPECT_EQ(printable("\xC2\x85"
                      "x"),
            "\\xc2\\x85x");  // a C1 control
  EXPECT_EQ(printable("\xC2\xB5g/L"), "\xC2\xB5g/L");
  EXPECT_EQ(printable("abcdef", 3), "abc...");
}

}  // namespace
}  // namespace plumex::tooling
