#include "fit/observations.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::fit {

namespace detail {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The records of a CSV text (RFC 4180), each with the line it starts on. A
// field in double quotes may hold commas, line breaks and doubled quotes; the
// blanks around a field are not part of it. Empty lines and lines that begin
// with '#' are skipped.
class Records {
 public:
  Records(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  // The next record into `fields`; false at the end of the text.
  bool next(std::vector<std::string>& fields, int& line) {
    while (!text_.empty() && skippedLine()) {
    }
    if (text_.empty()) return false;
    fields.clear();
    line = line_;
    while (true) {
      fields.push_back(field(line));
      if (text_.empty()) return true;
      const char end = text_.front();
      text_.remove_prefix(1);
      if (end == '\n') {
        ++line_;
        return true;
      }
    }
  }

 private:
  // Skips an empty or comment line at the start of the text.
  bool skippedLine() {
    const std::size_t end = text_.find('\n');
    const std::string_view line = trim(text_.substr(0, end));
    if (!line.empty() && line.front() != '#') return false;
    text_ = end == std::string_view::npos ? std::string_view() : text_.substr(end + 1);
    ++line_;
    return true;
  }

  // One field, up to (not including) the comma or line feed that ends it.
  std::string field(int recordLine) {
    while (!text_.empty() && (text_.front() == ' ' || text_.front() == '\t')) text_.remove_prefix(1);
    if (text_.empty() || text_.front() != '"') {
      const std::size_t end = text_.find_first_of(",\n");
      std::string plain(trim(text_.substr(0, end)));
      text_ = end == std::string_view::npos ? std::string_view() : text_.substr(end);
      return plain;
    }
    std::string quoted;
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= text_.size()) tooling::refuse(file_ + ":" + std::to_string(recordLine) + ": a quoted field has no closing quote");
      if (text_[i] == '"') {
        if (i + 1 < text_.size() && text_[i + 1] == '"') {
          quoted += '"';
          ++i;
          continue;
        }
        break;
      }
      if (text_[i] == '\n') ++line_;
      quoted += text_[i];
    }
    text_.remove_prefix(i + 1);
    while (!text_.empty() && isBlank(text_.front())) text_.remove_prefix(1);
    if (!text_.empty() && text_.front() != ',' && text_.front() != '\n')
      tooling::refuse(file_ + ":" + std::to_string(line_) + ": text after the closing quote of a field");
    return quoted;
  }

  std::string_view text_;
  const std::string& file_;
  int line_ = 1;
};

enum class NumberError { none, notNumber, notFinite, outOfRange };

// A finite number consumed to its end ("OK iff no trailing chars"): "nan" and
// "inf" read as numbers but are not finite; "1e400" and "1e-400" have the
// shape of a number and lie beyond the range of a double.
NumberError toNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || end != text.data() + text.size()) return NumberError::notNumber;
  if (ec == std::errc::result_out_of_range) return NumberError::outOfRange;
  if (ec != std::errc()) return NumberError::notNumber;
  return std::isfinite(value) ? NumberError::none : NumberError::notFinite;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Column positions of the header; -1 where absent.
struct Columns {
  int well = -1, x = -1, y = -1, z = -1, time = -1, concentration = -1, sd = -1, weight = -1;
  std::size_t count = 0;
};

Columns readHeader(const std::vector<std::string>& fields, const std::string& where) {
  Columns c;
  c.count = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name = lower(fields[i]);
    int* slot = name == "well" ? &c.well : name == "x" ? &c.x : name == "y" ? &c.y : name == "z" ? &c.z
              : name == "time" ? &c.time : name == "concentration" ? &c.concentration
              : name == "sd" ? &c.sd : name == "weight" ? &c.weight : nullptr;
    if (slot == nullptr) continue;
    if (*slot >= 0) tooling::refuse(where + ": column \"" + name + "\" given twice");
    *slot = static_cast<int>(i);
  }
  const bool byPoint = c.x >= 0 && c.y >= 0 && c.z >= 0;
  if (c.well < 0 && !byPoint) tooling::refuse(where + ": the header needs a column \"well\" or columns \"x\", \"y\", \"z\"");
  if (c.well >= 0 && (c.x >= 0 || c.y >= 0 || c.z >= 0))
    tooling::refuse(where + ": the header gives both \"well\" and coordinates");
  if (c.time < 0) tooling::refuse(where + ": the header needs a column \"time\"");
  if (c.concentration < 0) tooling::refuse(where + ": the header needs a column \"concentration\"");
  if (c.sd >= 0 && c.weight >= 0) tooling::refuse(where + ": the header gives both \"sd\" and \"weight\"");
  return c;
}

std::string quotedText(std::string_view text) {
  std::string quoted(1, '"');
  quoted += tooling::printable(text);
  quoted += '"';
  return quoted;
}

double numberField(std::string_view text, const char* name, const std::string& where) {
  double value = 0;
  switch (toNumber(text, value)) {
    case NumberError::none: return value;
    case NumberError::notNumber: tooling::refuse(where + ": " + name + " " + quotedText(text) + " is not a number");
    case NumberError::notFinite: tooling::refuse(where + ": " + name + " " + quotedText(text) + " is not a finite number");
    case NumberError::outOfRange:
      tooling::refuse(where + ": " + name + " " + quotedText(text) + " is beyond the range of a double");
  }
  return value;
}

Observation readRow(const std::vector<std::string>& f, const Columns& c, int line, const std::string& where) {
  Observation o;
  o.line = line;
  if (c.well >= 0) {
    o.well = f[c.well];
    if (o.well.empty()) tooling::refuse(where + ": the well is empty");
  } else {
    o.point = {numberField(f[c.x], "x", where), numberField(f[c.y], "y", where), numberField(f[c.z], "z", where)};
  }
  o.time = numberField(f[c.time], "time", where);
  std::string_view conc = f[c.concentration];
  if (!conc.empty() && conc.front() == '<') {
    o.nonDetect = true;
    conc = trim(conc.substr(1));
  }
  o.value = numberField(conc, "concentration", where);
  if (o.value < 0) tooling::refuse(where + ": concentration " + tooling::printable(conc) + " must be >= 0");
  if (o.nonDetect && o.value <= 0) tooling::refuse(where + ": detection limit " + tooling::printable(conc) + " must be > 0");
  if (c.sd >= 0) {
    o.sd = numberField(f[c.sd], "sd", where);
    if (!(o.sd > 0)) tooling::refuse(where + ": sd " + tooling::printable(f[c.sd]) + " must be > 0");
    // The weight is 1/sd or c/sd: an sd whose inverse overflows weighs nothing sensible.
    if (!std::isfinite(1 / o.sd))
      tooling::refuse(where + ": sd " + tooling::printable(f[c.sd]) + " is too small: 1/sd is beyond the range of a double");
  }
  if (c.weight >= 0) {
    o.weight = numberField(f[c.weight], "weight", where);
    if (!(o.weight > 0)) tooling::refuse(where + ": weight " + tooling::printable(f[c.weight]) + " must be > 0");
  }
  return o;
}

}  // namespace detail

int Observations::measuredCount() const {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const Observation& o) { return !o.nonDetect; }));
}

Observations parseObservations(std::string_view text, const std::string& file) {
  Observations out;
  out.file = file;
  std::optional<detail::Columns> columns;
  detail::Records records(tooling::withoutByteOrderMark(text), file);
  std::vector<std::string> fields;
  int lineNumber = 0;
  while (records.next(fields, lineNumber)) {
    const std::string where = file + ":" + std::to_string(lineNumber);
    if (!columns) {
      columns = detail::readHeader(fields, where);
      continue;
    }
    if (fields.size() != columns->count)
      tooling::refuse(where + ": " + std::to_string(fields.size()) + " fields, the header has " +
                    std::to_string(columns->count));
    out.rows.push_back(detail::readRow(fields, *columns, lineNumber, where));
  }
  if (!columns) tooling::refuse(file + ": no header line");
  if (out.rows.empty()) tooling::refuse(file + ": no observations");
  out.spread = columns->sd >= 0 ? Spread::sd : columns->weight >= 0 ? Spread::weight : Spread::none;
  return out;
}

Observations readObservations(const std::filesystem::path& path, const std::string& name) {
  return parseObservations(tooling::readRegularFile(path, "CSV file of observations"), name);
}

void resolveWells(Observations& observations, const std::vector<std::string>& names, const std::vector<Point>& points) {
  for (Observation& o : observations.rows) {
    if (o.well.empty()) continue;
    auto it = std::find(names.begin(), names.end(), o.well);
    if (it == names.end() || static_cast<std::size_t>(it - names.begin()) >= points.size())
      tooling::refuse(observations.file + ":" + std::to_string(o.line) + ": unknown well \"" + tooling::printable(o.well) +
                    "\"");
    o.point = points[static_cast<std::size_t>(it - names.begin())];
  }
}

void checkDomain(const Observations& observations, double THICK) {
  for (const Observation& o : observations.rows) {
    const std::string where = observations.file + ":" + std::to_string(o.line) + ": ";
    if (o.point.x < 0) tooling::refuse(where + "x must be >= 0 (the source plane is x = 0)");
    if (o.point.z < 0 || o.point.z > THICK)
      tooling::refuse(where + "z must lie in the aquifer, 0 to THICK = " + tooling::messageNumber(THICK));
    if (!(o.time > 0)) tooling::refuse(where + "time must be > 0");
  }
}

}  // namespace plumex::fit
