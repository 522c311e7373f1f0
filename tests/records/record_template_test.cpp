// Record templates, record buffers and the memo of rendered fields: the fast
// ways of writing the records a run writes hundreds of thousands of times.
// Each must give exactly the bytes of a plain writeRecords call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/fields.hpp"
#include "records/layout.hpp"
#include "records/text_output.hpp"

namespace plumex::records {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The record that writeRecords gives, without its line end.
std::string walked(const RecordLayout& layout, const std::vector<double>& values) {
  std::vector<FieldValue> items(values.begin(), values.end());
  TextOutput file = TextOutput::memoryFile();
  writeRecords(file, layout, items);
  std::string text = file.contents();
  text.resize(text.size() - 2);
  return text;
}

std::string templated(const RecordLayout& layout, const std::vector<double>& values) {
  const RecordTemplate record(layout, values.size());
  std::string text = "prefix|";
  record.render(values, text);
  return text.substr(7);
}

// The worked example of a distribution line, then layouts with gaps, literals,
// a scale factor that changes inside a repeated group, D fields, k <= 0, and
// values that give asterisks.
TEST(RecordTemplate, SameBytesAsTheWalk) {
  const RecordLayout node = parseLayout("(7X,5(1X,1P,E12.3))");
  EXPECT_EQ(templated(node, {0.0, -20.0, 0.0, 0.5}), "           0.000E+00   -2.000E+01    0.000E+00    5.000E-01");

  struct Row {
    const char* layout;
    std::vector<double> values;
  };
  const Row rows[] = {
      {"(7X,5(1X,1P,E12.3))", {1.0e105, -1.5e-100, 9.9996, kInf}},
      {"('+',3(1P,E12.3))", {12345.678, -0.000123456, 0.0}},
      {"(2(E12.3,1P),E11.5)", {1.0625, 1.0635, -12.345}},
      {"(10X,'T = ',D20.12,5X,'U',3X)", {-1.0}},
      {"(1X,-1P,E12.3,2X,E8.3)", {0.5, 123456.0}},
      {"(3X,2P,E7.1)", {std::nan("")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layout);
    const RecordLayout layout = parseLayout(row.layout);
    EXPECT_EQ(templated(layout, row.values), walked(layout, row.values));
  }
}

// Only layouts that give one record of E and D fields for the given count.
TEST(RecordTemplate, RefusesOtherLayouts) {
  EXPECT_THROW(RecordTemplate(parseLayout("(7X,5(1X,1P,E12.3))"), 6), std::invalid_argument);  // two records
  EXPECT_THROW(RecordTemplate(parseLayout("(E12.3,/,E12.3)"), 2), std::invalid_argument);
  EXPECT_THROW(RecordTemplate(parseLayout("(I5,E12.3)"), 2), std::invalid_argument);
  EXPECT_THROW(RecordTemplate(parseLayout("(A,E12.3)"), 2), std::invalid_argument);
  const RecordTemplate two(parseLayout("(2(E12.3))"), 2);
  std::string out;
  EXPECT_THROW(two.render(std::vector<double>{1.0}, out), std::invalid_argument);
}

// A buffer holds the bytes the output would have written record by record:
// carriage control on the console, CR LF in a file; writing it counts every
// record and leaves the console's line end pending.
TEST(RecordBuffer, WritesWhatTheRecordsWouldHaveWritten) {
  const RecordLayout progress = parseLayout("('+',3(1P,E12.3))");
  const RecordLayout line = parseLayout("(1X,1P,E12.3)");
  const RecordLayout bare = parseLayout("(E9.3)");  // a field in column 1: its first character is the control
  const RecordTemplate progressRecord(progress, 3);
  const RecordTemplate lineRecord(line, 1);
  const RecordTemplate bareRecord(bare, 1);
  const std::vector<std::vector<double>> nodes = {{0.0, -5.0, 1.0}, {10.0, 2.5e-7, 3.0}};

  for (bool console : {true, false}) {
    SCOPED_TRACE(console ? "console" : "file");
    TextOutput direct = console ? TextOutput::memoryConsole() : TextOutput::memoryFile();
    TextOutput buffered = console ? TextOutput::memoryConsole() : TextOutput::memoryFile();
    RecordBuffer buffer(buffered);
    for (const auto& node : nodes) {
      writeRecords(direct, progress, {node[0], node[1], node[2]});
      buffer.add(progressRecord, node);
    }
    writeRecords(direct, line, {42.0});
    buffer.add(lineRecord, std::vector<double>{42.0});
    for (double v : {-0.5, 0.5, kInf}) {
      writeRecords(direct, bare, {v});
      buffer.add(bareRecord, std::vector<double>{v});
    }
    buffered.writeBuffered(buffer);
    EXPECT_EQ(buffered.contents(), direct.contents());
    EXPECT_EQ(buffered.records(), direct.records());
    EXPECT_EQ(buffered.lineEndPending(), direct.lineEndPending());

    // Cleared, it starts afresh; an empty buffer writes nothing.
    buffer.clear();
    buffered.writeBuffered(buffer);
    EXPECT_EQ(buffered.contents(), direct.contents());
  }
  TextOutput console = TextOutput::memoryConsole();
  TextOutput file = TextOutput::memoryFile();
  EXPECT_THROW(console.writeBuffered(RecordBuffer(file)), std::logic_error);
}

// Coordinate texts rendered once and handed in give the same bytes as the
// values rendered record by record, also when records with and without given
// texts alternate and a value repeats across them.
TEST(RecordBuffer, GivenFieldTextsGiveTheSameBytes) {
  const RecordLayout values = parseLayout("(7X,5(1X,1P,E12.3))");
  const RecordLayout progress = parseLayout("('+',3(1P,E12.3))");
  const std::vector<double> zs = {0.0, 1.0, -2.5e-3};
  // Per node: x, y, z index, concentration, and whether the texts are given.
  struct Node {
    double x, y;
    std::size_t k;
    double c;
    bool given;
  };
  const std::vector<Node> nodes = {{5.0, -1.0e-6, 0, 3.25, true}, {5.0, -1.0e-6, 1, 3.25, false},
                                   {6.0, -1.0e-6, 1, 0.0, true},  {5.0, 7.5, 2, 1.0e-30, false},
                                   {5.0, 7.5, 2, 1.0e-30, true},  {-0.0, 7.5, 0, kInf, true}};
  for (bool console : {true, false}) {
    SCOPED_TRACE(console ? "console" : "file");
    const RecordLayout& layout = console ? progress : values;
    const RecordTemplate record(layout, console ? 3 : 4);
    TextOutput direct = console ? TextOutput::memoryConsole() : TextOutput::memoryFile();
    TextOutput buffered = console ? TextOutput::memoryConsole() : TextOutput::memoryFile();
    RecordBuffer buffer(buffered);
    const std::string zTexts = record.fieldTexts(2, zs);
    for (const Node& n : nodes) {
      std::vector<double> v = {n.x, n.y, zs[n.k]};
      if (!console) v.push_back(n.c);
      writeRecords(direct, layout, std::vector<FieldValue>(v.begin(), v.end()));
      if (!n.given) {
        buffer.add(record, v);
        continue;
      }
      const std::string x = record.fieldTexts(0, std::vector<double>{n.x});
      const std::string y = record.fieldTexts(1, std::vector<double>{n.y});
      std::vector<const char*> texts = {x.data(), y.data(), zTexts.data() + 12 * n.k};
      if (!console) texts.push_back(nullptr);
      buffer.add(record, v, texts);
    }
    buffered.writeBuffered(buffer);
    EXPECT_EQ(buffered.contents(), direct.contents());
  }
}

// The same value rendered through different descriptors in turn: each
// rendering is that descriptor's, never a remembered one of another.
TEST(RenderedFieldMemo, KeepsDescriptorsApart) {
  struct Row {
    int w, d, k;
    char letter;
    const char* expected;
  };
  const Row rows[] = {
      {12, 3, 1, 'E', "   1.235E+01"}, {11, 5, 0, 'E', "0.12345E+02"},   {12, 3, 0, 'E', "   0.123E+02"},
      {12, 3, 1, 'D', "   1.235D+01"}, {13, 3, 1, 'E', "    1.235E+01"}, {12, 4, 1, 'E', "  1.2345E+01"},
      {8, 3, 1, 'E', "********"},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Row& row : rows) {
      std::string out;
      renderExponentField(12.345, row.w, row.d, row.k, row.letter, out);
      EXPECT_EQ(out, row.expected) << row.w << "." << row.d << " k=" << row.k << " " << row.letter;
    }
  }
  // Values equal as numbers but not in their bits: 0.0 and -0.0 print alike,
  // a value and its negation do not.
  std::string a, b;
  renderExponentField(-0.0, 12, 3, 1, 'E', a);
  renderExponentField(0.0, 12, 3, 1, 'E', b);
  EXPECT_EQ(a, b);
  a.clear();
  renderExponentField(-2.5, 12, 3, 1, 'E', a);
  b.clear();
  renderExponentField(2.5, 12, 3, 1, 'E', b);
  EXPECT_EQ(a, "  -2.500E+00");
  EXPECT_EQ(b, "   2.500E+00");
}

}  // namespace
}  // namespace plumex::records
