/*
 * Parses observations from CSV records supplied by tooling::CsvRecords. The first record is the
 * header, which readHeader maps to column positions. Every later record must have the header's
 * field count and is turned into an Observation by readRow, which converts numbers through
 * toNumber and refuses bad values with file:line messages. Rows named by well get their point only
 * from resolveWells, so checkDomain, which reads the point, is meaningful for them only after that
 * call.
 */
#include "fit/observations.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "tooling/csv.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::fit {

namespace detail {

// Used on the text after a '<', so "< 0.5" reads as a limit of 0.5.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

enum class NumberError { none, notNumber, notFinite, outOfRange };

// A finite number consumed to its end ("OK iff no trailing chars"), with one
// sign at most ("+-5" is no number): "nan" and "inf" read as numbers but are
// not finite; "1e400" and "1e-400" have the shape of a number and lie beyond
// the range of a double.
NumberError toNumber(std::string_view text, double& value) {
  // from_chars does not accept a leading '+', so one is stripped here. "+-" is tested first,
  // because once the '+' is gone, "-5" would parse.
  if (text.starts_with("+-")) return NumberError::notNumber;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars also accepts "nan" and "inf"; they parse here and are refused below as not finite.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check comes before the error code. "1e400" is consumed to its end and reported as out
  // of range, while "12abc" stops early and is not a number; empty text is not a number either.
  if (text.empty() || end != text.data() + text.size()) return NumberError::notNumber;
  if (ec == std::errc::result_out_of_range) return NumberError::outOfRange;
  if (ec != std::errc()) return NumberError::notNumber;
  return std::isfinite(value) ? NumberError::none : NumberError::notFinite;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // Each character is cast to unsigned char, because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Column positions of the header; -1 where absent.
struct Columns {
  // count is the header's field count, which every data row must match.
  int well = -1, x = -1, y = -1, z = -1, time = -1, concentration = -1, sd = -1, weight = -1, species = -1;
  std::size_t count = 0;
};

Columns readHeader(const std::vector<std::string>& fields, const std::string& where) {
  Columns c;
  c.count = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name = lower(fields[i]);
    // Names are compared in lower case, so "Time" and "TIME" both match. An unrecognised column
    // gets no slot and is ignored.
    int* slot = name == "well"            ? &c.well
                : name == "x"             ? &c.x
                : name == "y"             ? &c.y
                : name == "z"             ? &c.z
                : name == "time"          ? &c.time
                : name == "concentration" ? &c.concentration
                : name == "sd"            ? &c.sd
                : name == "weight"        ? &c.weight
                : name == "species"       ? &c.species
                                          : nullptr;
    if (slot == nullptr) continue;
    // Duplicates are caught case-insensitively, so "Well" and "WELL" conflict.
    if (*slot >= 0) tooling::refuse(where + ": column \"" + name + "\" given twice");
    *slot = static_cast<int>(i);
  }
  // A row is located either by well or by all three coordinates. A partial set such as x and y
  // alone is refused, and so is well together with any coordinate.
  const bool byPoint = c.x >= 0 && c.y >= 0 && c.z >= 0;
  if (c.well < 0 && !byPoint)
    tooling::refuse(where + ": the header needs a column \"well\" or columns \"x\", \"y\", \"z\"");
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

// Converts one field and refuses it with a message naming the column and the kind of error.
double numberField(std::string_view text, const char* name, const std::string& where) {
  double value = 0;
  switch (toNumber(text, value)) {
    case NumberError::none: return value;
    case NumberError::notNumber: tooling::refuse(where + ": " + name + " " + quotedText(text) + " is not a number");
    case NumberError::notFinite:
      tooling::refuse(where + ": " + name + " " + quotedText(text) + " is not a finite number");
    case NumberError::outOfRange:
      tooling::refuse(where + ": " + name + " " + quotedText(text) + " is beyond the range of a double");
  }
  return value;
}

Observation readRow(const std::vector<std::string>& f, const Columns& c, int line, const std::string& where) {
  Observation o;
  o.line = line;
  // An empty well is refused because resolveWells treats a row with an empty well as given by
  // coordinates.
  if (c.well >= 0) {
    o.well = f[c.well];
    if (o.well.empty()) tooling::refuse(where + ": the well is empty");
  } else {
    o.point = {numberField(f[c.x], "x", where), numberField(f[c.y], "y", where), numberField(f[c.z], "z", where)};
  }
  if (c.species >= 0) o.species = f[c.species];  // checked against a site job's species (job_site_model.hpp)
  o.time = numberField(f[c.time], "time", where);
  std::string_view conc = f[c.concentration];
  // A leading '<' marks a non-detect; the rest is trimmed and read as its detection limit.
  if (!conc.empty() && conc.front() == '<') {
    o.nonDetect = true;
    conc = trim(conc.substr(1));
  }
  o.value = numberField(conc, "concentration", where);
  // A measured 0 is accepted, but a detection limit must be positive: "0" passes and "<0" is
  // refused.
  if (o.value < 0) tooling::refuse(where + ": concentration " + tooling::printable(conc) + " must be >= 0");
  if (o.nonDetect && o.value <= 0)
    tooling::refuse(where + ": detection limit " + tooling::printable(conc) + " must be > 0");
  if (c.sd >= 0) {
    o.sd = numberField(f[c.sd], "sd", where);
    // A positive, finite sd can still have an infinite inverse: 1e-320 passes the first check and
    // is refused by the second.
    if (!(o.sd > 0)) tooling::refuse(where + ": sd " + tooling::printable(f[c.sd]) + " must be > 0");
    // The weight is 1/sd or c/sd: an sd whose inverse overflows weighs nothing sensible.
    if (!std::isfinite(1 / o.sd))
      tooling::refuse(where + ": sd " + tooling::printable(f[c.sd]) +
                      " is too small: 1/sd is beyond the range of a double");
  }
  if (c.weight >= 0) {
    o.weight = numberField(f[c.weight], "weight", where);
    if (!(o.weight > 0)) tooling::refuse(where + ": weight " + tooling::printable(f[c.weight]) + " must be > 0");
  }
  return o;
}

}  // namespace detail

int Observations::measuredCount() const {
  // Counts the rows that are not non-detects.
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const Observation& o) { return !o.nonDetect; }));
}

namespace {

// The reader's refusals are the fit's.
bool nextRecord(tooling::CsvRecords& records, std::vector<std::string>& fields, int& line) {
  // A reader failure is rethrown through refuse with the reader's message, so it surfaces like
  // this parser's own refusals.
  try {
    return records.next(fields, line);
  } catch (const tooling::Failure& e) {
    tooling::refuse(e.what());
  }
}

}  // namespace

Observations parseObservations(std::string_view text, const std::string& file) {
  Observations out;
  out.file = file;
  std::optional<detail::Columns> columns;
  tooling::CsvRecords records(text, file);
  std::vector<std::string> fields;
  int lineNumber = 0;
  // The reader sets lineNumber for each record, and every message uses it.
  while (nextRecord(records, fields, lineNumber)) {
    const std::string where = file + ":" + std::to_string(lineNumber);
    if (!columns) {
      columns = detail::readHeader(fields, where);
      continue;
    }
    // A row with more or fewer fields than the header is refused before any field is read.
    if (fields.size() != columns->count)
      tooling::refuse(where + ": " + std::to_string(fields.size()) + " fields, the header has " +
                      std::to_string(columns->count));
    out.rows.push_back(detail::readRow(fields, *columns, lineNumber, where));
  }
  // A text with no records has no header; a header with no data rows has no observations. Both are
  // refused.
  if (!columns) tooling::refuse(file + ": no header line");
  if (out.rows.empty()) tooling::refuse(file + ": no observations");
  out.bySpecies = columns->species >= 0;
  // sd takes precedence over weight, but readHeader has already refused a header with both.
  out.spread = columns->sd >= 0 ? Spread::sd : columns->weight >= 0 ? Spread::weight : Spread::none;
  return out;
}

Observations readObservations(const std::filesystem::path& path, const std::string& name) {
  return parseObservations(tooling::readRegularFile(path, "CSV file of observations"), name);
}

// Rows with an empty well were given by coordinates and are left alone. The first matching name
// wins, and a name whose position has no point is refused as unknown.
void resolveWells(Observations& observations, const std::vector<std::string>& names, const std::vector<Point>& points) {
  for (Observation& o : observations.rows) {
    if (o.well.empty()) continue;
    auto it = std::find(names.begin(), names.end(), o.well);
    if (it == names.end() || static_cast<std::size_t>(it - names.begin()) >= points.size())
      tooling::refuse(observations.file + ":" + std::to_string(o.line) + ": unknown well \"" +
                      tooling::printable(o.well) + "\"");
    o.point = points[static_cast<std::size_t>(it - names.begin())];
  }
}

void checkDomain(const Observations& observations, double THICK) {
  for (const Observation& o : observations.rows) {
    const std::string where = observations.file + ":" + std::to_string(o.line) + ": ";
    if (o.point.x < 0) tooling::refuse(where + "x must be >= 0 (the source plane is x = 0)");
    if (o.point.z < 0 || o.point.z > THICK)
      tooling::refuse(where + "z must lie in the aquifer, 0 to THICK = " + tooling::messageNumber(THICK));
    // Written as !(time > 0), so 0 and negative times are both refused.
    if (!(o.time > 0)) tooling::refuse(where + "time must be > 0");
  }
}

}  // namespace plumex::fit
