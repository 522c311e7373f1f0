/*
 * Checks the text-input reader against byte strings. It covers free-form reads that fill real and
 * integer items, fixed-width text fields, and the console, standard-input and file sources that
 * TextInput builds. Most cases build a TextInput from bytes, run one readFreeForm call through
 * readOneCall, and compare either the widened item values or the RunStop the call throws. Each
 * expected failure carries status 4, an IoFailureKind, the source name and the record concerned;
 * records count from 1, and when data runs out the record is one past the last. Calls on one
 * TextInput share its position, so tests that chain calls rely on each call starting at the next
 * record.
 */
#include "records/text_input.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "records/run_stop.hpp"
#include "stop_of.hpp"

namespace plumex::records {
namespace {

// A whole number, so the int32 copy made in readOneCall holds it exactly and both item kinds
// compare against the same value.
constexpr double UNCHANGED = -99;  // what a null value leaves in an item

struct Outcome {
  std::vector<double> values;  // integer items widened
  std::optional<RunStop> stop;
};

// One free-form read call on `bytes`; `kinds` holds 'R' for a real item and 'I'
// for an integer item. Every item starts at UNCHANGED.
Outcome readOneCall(const std::string& bytes, std::string_view kinds) {
  // JOB.INP is the name that every expected failure in this file reports.
  TextInput in = TextInput::fromBytes(bytes, "JOB.INP");
  // Both vectors are sized before any pointer is taken and never grow, so the addresses handed to
  // each FreeFormItem stay valid through the read.
  std::vector<double> reals(kinds.size(), UNCHANGED);
  std::vector<std::int32_t> ints(kinds.size(), static_cast<std::int32_t>(UNCHANGED));
  std::vector<FreeFormItem> items;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // Any letter other than 'I' makes a real item.
    if (kinds[i] == 'I') {
      items.emplace_back(&ints[i]);
    } else {
      items.emplace_back(&reals[i]);
    }
  }
  Outcome out;
  // The stop is caught here so that the values assigned before the failure can still be read back
  // and compared.
  try {
    readFreeForm(in, items);
  } catch (const RunStop& stop) {
    out.stop = stop;
  }
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // Each position reads back from the vector its kind chose; the entry in the other vector is
    // never looked at.
    out.values.push_back(kinds[i] == 'I' ? ints[i] : reals[i]);
  }
  return out;
}

// ASSERT_TRUE returns from the helper when ioFailure is empty, so the dereferences below never run
// on an empty optional.
void expectIoFailure(const RunStop& stop, IoFailureKind kind, const std::string& file, std::int64_t record) {
  EXPECT_EQ(stop.status, 4);
  ASSERT_TRUE(stop.ioFailure.has_value());
  EXPECT_EQ(stop.ioFailure->kind, kind);
  EXPECT_EQ(stop.ioFailure->file, file);
  EXPECT_EQ(stop.ioFailure->record, record);
}

struct ValueRow {
  const char* input;
  const char* kinds;
  std::vector<double> expected;
};

TEST(FreeForm, ValuesOfOneCall) {
  const std::vector<ValueRow> rows = {
      // Separators and records.
      {"1.0 2.0 3.0\r\n", "RRR", {1, 2, 3}},
      {"1.0\r\n2.0\r\n3.0\r\n", "RRR", {1, 2, 3}},
      {"1.0,2.0,3.0\r\n", "RRR", {1, 2, 3}},
      {"1.0\t2.0 ,\t3.0\r\n", "RRR", {1, 2, 3}},
      {"5\r\n6\r\n", "RR", {5, 6}},
      {"5 6\r\n", "R", {5}},
      {"\r\n   \r\n\t\r\n4\r\n", "R", {4}},
      {"1.0 2.0", "RR", {1, 2}},              // last record without CR LF
      {"1.0\n2.0\n3.0\n", "RRR", {1, 2, 3}},  // records ending in LF alone
      {"1.0\r2.0\r3.0\r", "RRR", {1, 2, 3}},  // ... or in CR alone
      {"1\r\n2\n\n3\r4", "RRRR", {1, 2, 3, 4}},
      {"\n1.0\r\n", "R", {1}},
      {"1.5,\n,2.5\n", "RRR", {1.5, UNCHANGED, 2.5}},
      // Null values and the slash.
      {"1,,3\r\n", "RRR", {1, UNCHANGED, 3}},
      {",3\r\n", "RR", {UNCHANGED, 3}},
      {",,3\r\n", "RRR", {UNCHANGED, UNCHANGED, 3}},
      {"1 2 / 9\r\n", "RRRR", {1, 2, UNCHANGED, UNCHANGED}},
      {"/ 9\r\n", "RR", {UNCHANGED, UNCHANGED}},
      {"1.5,\r\n2.5\r\n", "RR", {1.5, 2.5}},
      {"1.5,\r\n,2.5\r\n", "RRR", {1.5, UNCHANGED, 2.5}},
      {"1 , , 3\r\n", "RRR", {1, UNCHANGED, 3}},
      // Repeat counts.
      {"3*2.5\r\n", "RRR", {2.5, 2.5, 2.5}},
      {"2*\r\n7\r\n", "RRR", {UNCHANGED, UNCHANGED, 7}},
      {"2*,5\r\n", "RRR", {UNCHANGED, UNCHANGED, 5}},
      {"2*/ 5\r\n", "RRR", {UNCHANGED, UNCHANGED, UNCHANGED}},
      {"1*4 2*5\r\n", "RRR", {4, 5, 5}},
      {"99999999999999999999*1.5\r\n", "RR", {1.5, 1.5}},
      {"2*7.9 -3\r\n", "IIR", {7, 7, -3}},
      // Number syntax.
      {"5 5. .5 -0.25 +7\r\n", "RRRRR", {5, 5, 0.5, -0.25, 7}},
      {"1.0D0 1.0d0 1.0E0 1.0e0 1.0+0\r\n", "RRRRR", {1, 1, 1, 1, 1}},
      {"1.5-3 2+4 1.5E 1.5E+ 25D-1\r\n", "RRRRR", {1.5e-3, 2e4, 1.5, 1.5, 2.5}},
      {"0.1 123.456 -7E-2 1E22\r\n", "RRRR", {0.1, 123.456, -0.07, 1e22}},
      {"1E-400 -1E-400 1E-999999999999 1.7976931348623157E308\r\n",
       "RRRR",
       {0, -0.0, 0, std::numeric_limits<double>::max()}},
      {"5E-324 0.0000001E315\r\n", "RR", {std::numeric_limits<double>::denorm_min(), 1e308}},
      // Beyond exact accumulation (2^53) or an exact power (10^22): correctly
      // rounded, as Python's float() rounds them; the accumulation missed these.
      {"123456789012345678901234567890 9.905997513251427-119 -2.5402214872518496E-54\r\n",
       "RRR",
       {1.2345678901234568e+29, 9.905997513251427e-119, -2.5402214872518496e-54}},
      {"2.4703282292062328E-324 2.4703282292062327E-324 1.7976931348623158E308\r\n",
       "RRR",
       {std::numeric_limits<double>::denorm_min(), 0, std::numeric_limits<double>::max()}},
      // Integer items: range check on the real value, then cut toward zero.
      {"7 7.9 -7.9 1E3 2.5E-1\r\n", "IIIII", {7, 7, -7, 1000, 0}},
      {"4.99 -4.99 3e2\r\n", "III", {4, -4, 300}},
      {"2147483647 -2147483648\r\n", "II", {2147483647, -2147483648.0}},
      {"1 2 3\r\n", "RIR", {1, 2, 3}},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(row.input);
    Outcome out = readOneCall(row.input, row.kinds);
    EXPECT_FALSE(out.stop.has_value());
    EXPECT_EQ(out.values, row.expected);
  }
}

struct ErrorRow {
  const char* input;
  const char* kinds;
  IoFailureKind kind;
  std::int64_t record;
};

// The record reported is the one holding the offending text, or one past the last when data runs
// out. For example, "1.0\r\n\r\n  \r\n" with two items reads 1.0, skips two blank records and
// fails at record 4. An overflowing value is InvalidValue, even behind a repeat as in "3*1E400".
// An integer item is first read as a real, so "1E400" is InvalidValue while "2*1E10" is
// IntegerOutOfRange.
TEST(FreeForm, ErrorsEndTheRunWithTheRecordConcerned) {
  using K = IoFailureKind;
  const std::vector<ErrorRow> rows = {
      {"", "R", K::EndOfFile, 1},
      {"1.0\r\n", "RR", K::EndOfFile, 2},
      {"1.0\r\n\r\n  \r\n", "RR", K::EndOfFile, 4},
      {"1.0 \x1a 2.0\r\n", "RR", K::EndOfFile, 2},  // byte 26 before the value
      {"1.5x\r\n", "R", K::NoSeparator, 1},
      {"2..5\r\n", "R", K::NoSeparator, 1},
      {"1E5.3\r\n", "R", K::NoSeparator, 1},
      {"2*3*4\r\n", "RRR", K::NoSeparator, 1},
      {"1 2\r\nx\r\n", "RRR", K::InvalidValue, 2},
      {".\r\n", "R", K::InvalidValue, 1},
      {"-\r\n", "R", K::InvalidValue, 1},
      {"'5'\r\n", "R", K::InvalidValue, 1},
      {"E5\r\n", "R", K::InvalidValue, 1},
      {"1.5+\r\n", "R", K::InvalidValue, 1},
      {"2**\r\n", "RR", K::InvalidValue, 1},
      {"1E400\r\n", "R", K::InvalidValue, 1},  // beyond double precision: not infinity
      {"1\r\n-1E400\r\n", "RR", K::InvalidValue, 2},
      {"1E999999999999\r\n", "R", K::InvalidValue, 1},
      {"1.8E308\r\n", "R", K::InvalidValue, 1},
      {"1.7976931348623159E308\r\n", "R", K::InvalidValue, 1},  // rounds to infinity
      {"3*1E400\r\n", "RRR", K::InvalidValue, 1},
      {"1.0\n2.0\n\x1a"
       "3.0\n",
       "RRR", K::EndOfFile, 3},
      {"1234567890123456789012345678901\r\n", "R", K::InvalidValue, 1},
      {"-123456789012345.678901234567890\r\n", "R", K::InvalidValue, 1},
      {"0*5\r\n", "RR", K::InvalidRepeatCount, 1},
      {"1\r\n00*\r\n", "RR", K::InvalidRepeatCount, 2},
      {"2147483648\r\n", "I", K::IntegerOutOfRange, 1},
      {"2147483647.5\r\n", "I", K::IntegerOutOfRange, 1},
      {"-2147483649\r\n", "I", K::IntegerOutOfRange, 1},
      {"-2147483648.5\r\n", "I", K::IntegerOutOfRange, 1},
      {"1E400\r\n", "I", K::InvalidValue, 1},
      {"2*1E10\r\n", "I", K::IntegerOutOfRange, 1},
  };
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(row.input);
    Outcome out = readOneCall(row.input, row.kinds);
    // On a row that fails to stop, ASSERT_TRUE ends the whole test before the empty optional would
    // be dereferenced.
    ASSERT_TRUE(out.stop.has_value());
    expectIoFailure(*out.stop, row.kind, "JOB.INP", row.record);
  }
}

// Thirty sign and digit characters are the most a value may hold. The first value is a sign plus
// 29 digits and the second is 30 digits. The error table's 31-character values are InvalidValue.
TEST(FreeForm, ThirtySignAndDigitCharactersAreAccepted) {
  Outcome out = readOneCall("-12345678901234.567890123456789 123456789012345678901234567890\r\n", "RR");
  ASSERT_FALSE(out.stop.has_value());
  EXPECT_NEAR(out.values[0], -12345678901234.567890123456789, 1e-2);
  EXPECT_NEAR(out.values[1], 123456789012345678901234567890.0, 1e14);
}

// Both inputs have zero magnitude; the set sign bit shows that the minus is applied to the result
// and is not lost with the zero.
TEST(FreeForm, SignIsAppliedLast) {
  Outcome out = readOneCall("-0 -0.0E5\r\n", "RR");
  ASSERT_FALSE(out.stop.has_value());
  EXPECT_TRUE(std::signbit(out.values[0]));
  EXPECT_TRUE(std::signbit(out.values[1]));
}

// The input has five records. In record 3, "1 / 9", the slash leaves b UNCHANGED and the 9 is
// never read. After five calls recordNumber is 5, so a sixth call reports EndOfFile at record 6,
// one past the last.
TEST(FreeForm, EveryCallBeginsOnAFreshRecord) {
  TextInput in = TextInput::fromBytes("5 6\r\n7\r\n1 / 9\r\n2\r\n3", "JOB.INP");
  double a = 0, b = UNCHANGED, c = 0, d = 0;
  readFreeForm(in, std::vector<FreeFormItem>{&a});
  EXPECT_EQ(a, 5);  // the 6 is lost with its record
  readFreeForm(in, std::vector<FreeFormItem>{&a});
  EXPECT_EQ(a, 7);
  readFreeForm(in, std::vector<FreeFormItem>{&a, &b});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, UNCHANGED);
  readFreeForm(in, std::vector<FreeFormItem>{&c});
  EXPECT_EQ(c, 2);
  readFreeForm(in, std::vector<FreeFormItem>{&d});  // last record without CR LF
  EXPECT_EQ(d, 3);
  EXPECT_EQ(in.recordNumber(), 5);
  RunStop stop = stopOf([&] { readFreeForm(in, std::vector<FreeFormItem>{&d}); });
  expectIoFailure(stop, IoFailureKind::EndOfFile, "JOB.INP", 6);
}

// In a file, byte 26 marks the end of the data, so the record after it is never reached and the
// second read fails at record 2.
TEST(FreeForm, ByteTwentySixEndsTheDataOfAFile) {
  TextInput in = TextInput::fromBytes(
      "1.0\r\n\x1a"
      "2.0\r\n",
      "JOB.INP");
  double a = 0;
  readFreeForm(in, std::vector<FreeFormItem>{&a});
  EXPECT_EQ(a, 1.0);
  RunStop stop = stopOf([&] { readFreeForm(in, std::vector<FreeFormItem>{&a}); });
  expectIoFailure(stop, IoFailureKind::EndOfFile, "JOB.INP", 2);

  Outcome after = readOneCall("1.0\x1a", "R");  // after the last value: harmless
  EXPECT_FALSE(after.stop.has_value());
  EXPECT_EQ(after.values[0], 1.0);
}

// Four calls on one input, each finished before the next begins on a fresh record. In the second
// call, 4*1.5 gives a its 1.5, and skipping 3 uses up the rest of the repeat, so b gets 9.
TEST(FreeForm, SkipRealsConsumesItemsWithoutKeepingThem) {
  TextInput in = TextInput::fromBytes("1 2 3 4 5\r\n4*1.5 9\r\n2000000000*2.5 8\r\n7 / 6\r\n", "JOB.INP");
  double a = 0, b = 0;
  {
    FreeFormRead read(in);
    read.item(&a);
    read.skipReals(3);
    read.item(&b);
    read.finish();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 5);
  }
  {
    FreeFormRead read(in);
    read.item(&a);
    read.skipReals(3);  // covered by the repeat count
    read.item(&b);
    read.finish();
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, 9);
  }
  {
    // A count from the file can be two billion: the repeat covers it at once.
    FreeFormRead read(in);
    read.item(&a);
    // One value taken by a plus 1999999999 skipped uses exactly the repeat count of 2000000000, so
    // b takes the 8 that follows.
    read.skipReals(1999999999);
    read.item(&b);
    read.finish();
    EXPECT_EQ(a, 2.5);
    EXPECT_EQ(b, 8);
  }
  {
    FreeFormRead read(in);
    read.item(&a);
    // The count is a 64-bit value, larger than any int32 repeat count.
    read.skipReals(std::int64_t{1} << 40);  // the slash ends the call
    // b is reset after the skip, so the check proves that the item after the slash is left alone.
    b = UNCHANGED;
    read.item(&b);
    read.finish();
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, UNCHANGED);
  }
}

// A skipped value is still parsed, so the x in the third position ends the run just as a kept item
// would.
TEST(FreeForm, SkippedValuesMustStillBeValid) {
  TextInput in = TextInput::fromBytes("1 2 x\r\n", "JOB.INP");
  FreeFormRead read(in);
  RunStop stop = stopOf([&] { read.skipReals(3); });
  expectIoFailure(stop, IoFailureKind::InvalidValue, "JOB.INP", 1);
}

struct FieldRow {
  std::string input;
  int width;
  std::string field;
  // A present next value also fixes the width used for the second read.
  std::optional<std::string> next;  // the following record's field; nullopt: end of file
};

// readTextField takes the first width characters of the next record. It pads short records with
// blanks, drops the rest of long ones and keeps tabs as they are. Where next is nullopt, the
// second read must fail with EndOfFile at record 2, either because the first record was the last
// or because byte 26 ended the data inside it.
TEST(TextField, TakesTheRecordStartAsItIs) {
  const std::string hundred =
      "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ"
      "abcdefghijklmnopqrst";
  const std::vector<FieldRow> rows = {
      {"MY TITLE ABC\r\nNEXT\r\n", 80, "MY TITLE ABC" + std::string(68, ' '), "NEXT"},
      {hundred + "\r\nNEXT\r\n", 80, hundred.substr(0, 80), "NEXT"},
      {hundred + "\nNEXT\n", 80, hundred.substr(0, 80), "NEXT"},
      {"TITLE\n1.0\n", 10, "TITLE     ", "1.0"},
      {"A\tb  \r\nX", 7, "A\tb    ", "X"},
      {"\r\nX\r\n", 3, "   ", "X"},
      {"AB\rXCD\r\n", 4, "AB  ", "XCD"},      // a lone CR ends the record, nothing is lost
      {"AB\r\n\nCD\r\n", 4, "AB  ", "    "},  // CR LF then LF: an empty record
      {"job1 rest", 80, "job1 rest" + std::string(71, ' '), std::nullopt},
      {"AB\x1a"
       "CD\r\nEF\r\n",
       4, "AB  ", std::nullopt},
  };
  for (const FieldRow& row : rows) {
    SCOPED_TRACE(row.input);
    TextInput in = TextInput::fromBytes(row.input, "JOB.INP");
    EXPECT_EQ(readTextField(in, row.width), row.field);
    if (row.next) {
      // The next field is read at its own length, so the comparison involves no padding.
      std::string next = readTextField(in, static_cast<int>(row.next->size()));
      EXPECT_EQ(next, *row.next);
    } else {
      RunStop stop = stopOf([&] { readTextField(in, 80); });
      expectIoFailure(stop, IoFailureKind::EndOfFile, "JOB.INP", 2);
    }
  }
}

// With no bytes at all, the first record does not exist, so record 1 is the one reported.
TEST(TextField, NoDataLeftIsEndOfFile) {
  TextInput in = TextInput::fromBytes("", "JOB.INP");
  expectIoFailure(stopOf([&] { readTextField(in, 80); }), IoFailureKind::EndOfFile, "JOB.INP", 1);
}

// Text fields and free-form reads share one record count: the title is record 1 and 1.0 is record
// 2, so the x is reported in record 3.
TEST(TextField, LineFeedEndsATitleAndTheRecordNumbersFollowIt) {
  TextInput in = TextInput::fromBytes("A TITLE\n1.0\nx\n", "JOB.INP");
  EXPECT_EQ(readTextField(in, 80), "A TITLE" + std::string(73, ' '));
  double a = 0, b = 0;
  readFreeForm(in, std::vector<FreeFormItem>{&a});
  EXPECT_EQ(a, 1.0);
  RunStop stop = stopOf([&] { readFreeForm(in, std::vector<FreeFormItem>{&b}); });
  expectIoFailure(stop, IoFailureKind::InvalidValue, "JOB.INP", 3);
}

// With false as the fourth argument, byte 26 is ordinary data. All three bytes reach the field,
// and one blank pads it to width 4.
TEST(TextInputSource, ConsoleKeepsByteTwentySix) {
  TextInput in = TextInput::fromBytes(
      "A\x1a"
      "B\r\n",
      "console", false);
  EXPECT_EQ(readTextField(in, 4),
            "A\x1a"
            "B ");
}

// Standard input replaced by a pipe for the length of one test.
class StdinPipe {
 public:
  explicit StdinPipe(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // All bytes are written and the write end is closed before any read, so readers see end of
    // file right after them.
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    // The original descriptor 0 is kept in saved_ so the destructor can restore it after the test.
    saved_ = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
  }
  ~StdinPipe() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  // Reads one byte at a time, so it returns exactly the bytes the console left unread.
  static std::string rest() {
    std::string bytes;
    char c;
    while (::read(STDIN_FILENO, &c, 1) == 1) bytes.push_back(c);
    return bytes;
  }

 private:
  int saved_ = -1;
};

// The console must stop at the end of the answer line, so later readers of standard input still
// get the second line. With empty input, the failure names no file and gives record 0.
TEST(TextInputSource, ConsoleReadsNothingBeyondTheAnswerLine) {
  {
    StdinPipe pipe("myjob more words\nSECOND LINE\n");
    TextInput in = TextInput::console();
    EXPECT_EQ(readTextField(in, 80), "myjob more words" + std::string(64, ' '));
    EXPECT_EQ(StdinPipe::rest(), "SECOND LINE\n");
  }
  {
    StdinPipe pipe("");
    TextInput in = TextInput::console();
    RunStop stop = stopOf([&] { readTextField(in, 80); });
    expectIoFailure(stop, IoFailureKind::EndOfFile, "", 0);
  }
}

// The file holds a title record and a free-form record that fills a real and an int32 item.
// Opening a name that does not exist, or a directory, stops with OpenInput and record 0.
TEST(TextInputSource, FileIsReadWholeAndMustExist) {
  // The process id in the directory name keeps concurrent runs of the test from sharing files.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("plumex_text_input_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string name = (dir / "JOB.INP").string();
  std::ofstream(name, std::ios::binary) << "TITLE LINE\r\n1.5 2\r\n";
  TextInput in = TextInput::openFile(name);
  EXPECT_EQ(in.name(), name);
  EXPECT_EQ(readTextField(in, 10), "TITLE LINE");
  double a = 0;
  std::int32_t n = 0;
  readFreeForm(in, std::vector<FreeFormItem>{&a, &n});
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(n, 2);
  in.close();

  std::string missing = (dir / "NONE.INP").string();
  expectIoFailure(stopOf([&] { TextInput::openFile(missing); }), IoFailureKind::OpenInput, missing, 0);
  expectIoFailure(stopOf([&] { TextInput::openFile(dir.string()); }), IoFailureKind::OpenInput, dir.string(), 0);
  std::filesystem::remove_all(dir);
}

TEST(TextInputSource, FileMustBeNamedWholeAndBeOfBoundedLength) {
  // The NUL byte would leave the system a shorter name, of a file that exists.
  const std::string cut = std::string("/dev/null") + '\0' + "X";
  expectIoFailure(stopOf([&] { TextInput::openFile(cut); }), IoFailureKind::OpenInput, cut, 0);
  // /dev/zero never ends, so reading it whole must stop with InputTooLarge.
  expectIoFailure(stopOf([&] { TextInput::openFile("/dev/zero"); }), IoFailureKind::InputTooLarge, "/dev/zero", 0);
}

}  // namespace
}  // namespace plumex::records
