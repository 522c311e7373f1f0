// The one CSV writer: RFC 4180 quoting, cells a spreadsheet would take for a
// formula made plain text.
//
// A text cell that holds a comma, a double quote, a carriage return or a line
// feed is quoted, its quotes doubled. A text cell that begins with "=", "+",
// "-", "@", a tab or a carriage return would be run as a formula by a
// spreadsheet opening the file (formula injection), so it is written with an
// apostrophe in front ("'=SUM(A1)"), which spreadsheets show as the text
// itself. Numbers are never changed: a negative number is a number.
// Rows end in a line feed.
#pragma once

#include <string>
#include <string_view>

namespace plumex::tooling {

/// A text cell as it goes into the file.
std::string csvText(std::string_view text);

/// A number cell: the shortest text that reads back as the same double; an
/// empty cell for NaN (no value).
std::string csvNumber(double value);

/// A CSV file built row by row.
class CsvTable {
 public:
  CsvTable& text(std::string_view cell);
  CsvTable& number(double value);
  /// A number already formatted (a fixed number of digits, say); written as given.
  CsvTable& formatted(std::string_view numberText);
  void endRow();

  const std::string& str() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  void separate();
  std::string text_;
  bool rowStarted_ = false;
};

}  // namespace plumex::tooling
