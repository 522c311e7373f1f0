/*
 * Writes CSV cell by cell and reads CSV record by record. csvText and csvNumber turn values into
 * cells, and CsvTable joins them into rows. CsvRecords walks a view of the text, skipping blank
 * and comment lines, splitting each record into fields and keeping count of lines for its
 * messages.
 */
#include "tooling/csv.hpp"

#include <cctype>
#include <cmath>
#include <utility>

#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::tooling {

std::string csvText(std::string_view text) {
  std::string cell;
  // The apostrophe goes in before the quoting check, so "=A,1" becomes "'=A,1" and is then quoted
  // as "\"'=A,1\"".
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) cell += '\'';
  cell += text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    // Each double quote is doubled: a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csvNumber(double value) { return std::isnan(value) ? std::string() : shortestText(value); }

void CsvTable::separate() {
  // A comma goes before every cell of a row except its first; endRow resets this.
  if (rowStarted_) text_ += ',';
  rowStarted_ = true;
}

CsvTable& CsvTable::text(std::string_view cell) {
  separate();
  text_ += csvText(cell);
  return *this;
}

CsvTable& CsvTable::number(double value) {
  separate();
  text_ += csvNumber(value);
  return *this;
}

CsvTable& CsvTable::formatted(std::string_view numberText) {
  separate();
  // The text is appended as given, with no quoting and no apostrophe.
  text_ += numberText;
  return *this;
}

void CsvTable::endRow() {
  text_ += '\n';
  rowStarted_ = false;
}

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

CsvRecords::CsvRecords(std::string_view text, std::string shownAs)
    : text_(withoutByteOrderMark(text)), shownAs_(std::move(shownAs)) {}

bool CsvRecords::next(std::vector<std::string>& fields, int& line) {
  // Empty and comment lines are skipped only before a record begins, never inside a quoted field.
  while (!text_.empty() && skippedLine()) {
  }
  if (text_.empty()) return false;
  fields.clear();
  // The record's line is taken before any field is read, so a record whose quoted field spans
  // lines reports the line it starts on.
  line = line_;
  while (true) {
    fields.push_back(field(line));
    // Text that ends without a line feed still ends the record; "a," at the end of the text gives
    // the fields "a" and "".
    if (text_.empty()) return true;
    const char end = text_.front();
    text_.remove_prefix(1);
    if (end == '\n') {
      ++line_;
      return true;
    }
  }
}

// Skips an empty or comment line at the start of the text.
bool CsvRecords::skippedLine() {
  const std::size_t end = text_.find('\n');
  const std::string_view line = trimmed(text_.substr(0, end));
  if (!line.empty() && line.front() != '#') return false;
  // isspace in trimmed includes the carriage return, so a CRLF line holding only blanks also
  // counts as empty.
  text_ = end == std::string_view::npos ? std::string_view() : text_.substr(end + 1);
  ++line_;
  return true;
}

// One field, up to (not including) the comma or line feed that ends it.
std::string CsvRecords::field(int recordLine) {
  while (!text_.empty() && (text_.front() == ' ' || text_.front() == '\t')) text_.remove_prefix(1);
  if (text_.empty() || text_.front() != '"') {
    const std::size_t end = text_.find_first_of(",\n");
    std::string plain(trimmed(text_.substr(0, end)));
    // The comma or line feed is left in the text for next to consume and decide whether the record
    // continues.
    text_ = end == std::string_view::npos ? std::string_view() : text_.substr(end);
    return plain;
  }
  std::string quoted;
  std::size_t i = 1;
  for (;; ++i) {
    // The missing closing quote is reported at the record's first line; text after a closing quote
    // is reported at the current line.
    if (i >= text_.size())
      refuse(shownAs_ + ":" + std::to_string(recordLine) + ": a quoted field has no closing quote");
    if (text_[i] == '"') {
      if (i + 1 < text_.size() && text_[i + 1] == '"') {
        quoted += '"';
        ++i;
        continue;
      }
      break;
    }
    // Line feeds inside a quoted field advance the line count, so later records keep their right
    // line numbers.
    if (text_[i] == '\n') ++line_;
    quoted += text_[i];
  }
  text_.remove_prefix(i + 1);
  while (!text_.empty() && isBlank(text_.front())) text_.remove_prefix(1);
  if (!text_.empty() && text_.front() != ',' && text_.front() != '\n')
    refuse(shownAs_ + ":" + std::to_string(line_) + ": text after the closing quote of a field");
  return quoted;
}

}  // namespace plumex::tooling
