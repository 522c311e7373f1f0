#include "fit/observations.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#include "fit/fit_error.hpp"

namespace plumex::fit {

namespace detail {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Splits one line at commas; a field in double quotes loses its quotes (a
// quoted field holds no comma).
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = line.find(',', start);
    std::string_view field = trim(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    fields.push_back(field);
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// A number consumed to its end, or nothing.
std::optional<double> toNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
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

Columns readHeader(std::string_view line, const std::string& where) {
  Columns c;
  auto fields = splitFields(line);
  c.count = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name = lower(fields[i]);
    int* slot = name == "well" ? &c.well : name == "x" ? &c.x : name == "y" ? &c.y : name == "z" ? &c.z
              : name == "time" ? &c.time : name == "concentration" ? &c.concentration
              : name == "sd" ? &c.sd : name == "weight" ? &c.weight : nullptr;
    if (slot == nullptr) continue;
    if (*slot >= 0) throw refused(where + ": column \"" + name + "\" given twice");
    *slot = static_cast<int>(i);
  }
  const bool byPoint = c.x >= 0 && c.y >= 0 && c.z >= 0;
  if (c.well < 0 && !byPoint) throw refused(where + ": the header needs a column \"well\" or columns \"x\", \"y\", \"z\"");
  if (c.well >= 0 && (c.x >= 0 || c.y >= 0 || c.z >= 0))
    throw refused(where + ": the header gives both \"well\" and coordinates");
  if (c.time < 0) throw refused(where + ": the header needs a column \"time\"");
  if (c.concentration < 0) throw refused(where + ": the header needs a column \"concentration\"");
  if (c.sd >= 0 && c.weight >= 0) throw refused(where + ": the header gives both \"sd\" and \"weight\"");
  return c;
}

double numberField(std::string_view text, const char* name, const std::string& where) {
  auto value = toNumber(text);
  if (!value) throw refused(where + ": " + name + " \"" + std::string(text) + "\" is not a number");
  return *value;
}

Observation readRow(const std::vector<std::string_view>& f, const Columns& c, int line, const std::string& where) {
  Observation o;
  o.line = line;
  if (c.well >= 0) {
    o.well = std::string(f[c.well]);
    if (o.well.empty()) throw refused(where + ": the well is empty");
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
  if (o.value < 0) throw refused(where + ": concentration " + std::string(conc) + " must be >= 0");
  if (o.nonDetect && o.value <= 0) throw refused(where + ": detection limit " + std::string(conc) + " must be > 0");
  if (c.sd >= 0) {
    o.sd = numberField(f[c.sd], "sd", where);
    if (!(o.sd > 0)) throw refused(where + ": sd " + std::string(f[c.sd]) + " must be > 0");
  }
  if (c.weight >= 0) {
    o.weight = numberField(f[c.weight], "weight", where);
    if (!(o.weight > 0)) throw refused(where + ": weight " + std::string(f[c.weight]) + " must be > 0");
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
  int lineNumber = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    line = detail::trim(line);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = file + ":" + std::to_string(lineNumber);
    if (!columns) {
      columns = detail::readHeader(line, where);
      continue;
    }
    auto fields = detail::splitFields(line);
    if (fields.size() != columns->count)
      throw refused(where + ": " + std::to_string(fields.size()) + " fields, the header has " +
                    std::to_string(columns->count));
    out.rows.push_back(detail::readRow(fields, *columns, lineNumber, where));
  }
  if (!columns) throw refused(file + ": no header line");
  if (out.rows.empty()) throw refused(file + ": no observations");
  out.spread = columns->sd >= 0 ? Spread::sd : columns->weight >= 0 ? Spread::weight : Spread::none;
  return out;
}

Observations readObservations(const std::filesystem::path& path, const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FitError(FitStatus::usage, name + ": cannot open the observations file");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw FitError(FitStatus::io, name + ": cannot read the observations file");
  return parseObservations(text.str(), name);
}

void resolveWells(Observations& observations, const std::vector<std::string>& names, const std::vector<Point>& points) {
  for (Observation& o : observations.rows) {
    if (o.well.empty()) continue;
    auto it = std::find(names.begin(), names.end(), o.well);
    if (it == names.end() || static_cast<std::size_t>(it - names.begin()) >= points.size())
      throw refused(observations.file + ":" + std::to_string(o.line) + ": unknown well \"" + o.well + "\"");
    o.point = points[static_cast<std::size_t>(it - names.begin())];
  }
}

void checkDomain(const Observations& observations, double THICK) {
  for (const Observation& o : observations.rows) {
    const std::string where = observations.file + ":" + std::to_string(o.line) + ": ";
    if (o.point.x < 0) throw refused(where + "x must be >= 0 (the source plane is x = 0)");
    if (o.point.z < 0 || o.point.z > THICK)
      throw refused(where + "z must lie in the aquifer, 0 to THICK = " + shortest(THICK));
    if (!(o.time > 0)) throw refused(where + "time must be > 0");
  }
}

}  // namespace plumex::fit
