#include "tooling/csv.hpp"

#include <cmath>

#include "tooling/text.hpp"

namespace plumex::tooling {

std::string csvText(std::string_view text) {
  std::string cell;
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) cell += '\'';
  cell += text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csvNumber(double value) { return std::isnan(value) ? std::string() : shortestText(value); }

void CsvTable::separate() {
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
  text_ += numberText;
  return *this;
}

void CsvTable::endRow() {
  text_ += '\n';
  rowStarted_ = false;
}

}  // namespace plumex::tooling
