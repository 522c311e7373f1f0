// The one CSV writer: RFC 4180 quoting, cells a spreadsheet would take for a
// formula made plain text. And the one CSV reader, for the files users give
// (observations, the values of empirical distributions).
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
#include <vector>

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

/// The records of a CSV text (RFC 4180), one by one, each with the line it
/// begins on (from 1). A field in double quotes may hold commas, line breaks
/// and doubled quotes ("MW-1, north"; "MW ""A"""); the blanks around a field
/// are not part of it, nor the carriage return of a CRLF line end. A leading
/// UTF-8 byte order mark (spreadsheets' "CSV UTF-8"), empty lines and lines
/// that begin with '#' are skipped. Keeps a view of the text.
class CsvRecords {
 public:
  /// `shownAs` names the text in messages.
  CsvRecords(std::string_view text, std::string shownAs);

  /// The next record into `fields`, and the line it begins on into `line`;
  /// false at the end of the text. Throws Failure (status 1) naming the file
  /// and the line: "m.csv:7: a quoted field has no closing quote",
  /// "m.csv:7: text after the closing quote of a field".
  bool next(std::vector<std::string>& fields, int& line);

 private:
  bool skippedLine();
  std::string field(int recordLine);

  std::string_view text_;
  std::string shownAs_;
  int line_ = 1;
};

}  // namespace plumex::tooling
