/*
 * Reads the uncertainty TOML file in two passes: a header pass (job, program, counts, sampling,
 * invalid) that needs nothing of the job, and a full pass that checks every value against a
 * JobUnitsOracle describing the job's keys and units. ParameterReader turns one table under
 * [parameters] into an UncertainParameter. It checks the fields allowed for the distribution kind,
 * converts quantities to the job's units and reads empirical CSV columns, recording each CSV
 * file's digest in csvFiles. Every refusal is a tooling::Failure with status 1 naming the file
 * and, where known, the line of the offending node. The full pass parses the kept text again and
 * runs header, thresholds, discharge threshold, parameters and correlations in that order;
 * correlations index parameters already read.
 */
#include "mc/uncertainty_file.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "jobs/file_kinds.hpp"
#include "jobs/units.hpp"
#include "tooling/csv.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::mc {

// Used both for the uncertainty file itself and as the fallback reader of CSV files when no
// CsvBytes callable is given.
std::string readRunInput(const std::filesystem::path& path, std::string_view what) {
  return tooling::readRegularFile(path, what);
}

namespace {

// "U.toml:12" for a node on line 12, "U.toml" without one.
std::string whereIs(const std::filesystem::path& file, const toml::node* node) {
  // Only the file name, not the folder, so messages stay short whatever path was typed.
  std::string where = file.filename().string();
  // A line of 0 means the node has no source position (a value built from a CSV cell, or no node
  // at all), and then no ":line" is added.
  if (node != nullptr && node->source().begin.line > 0) where += ":" + std::to_string(node->source().begin.line);
  return where;
}

// Errors of the file name it and the line of the offending value.
[[noreturn]] void refuse(const std::filesystem::path& file, const toml::node* node, const std::string& what) {
  throw tooling::Failure(1, whereIs(file, node) + ": " + what);
}

// A key or a value of the file as it goes into a message.
std::string quote(const std::string& key) {
  // The key is made printable before quoting, since the file may hold any character.
  std::string text = "\"";
  text += tooling::printable(key);
  return text += '"';
}

// Any other top-level key is refused by readHeader, so a misspelt key is an error rather than
// silently ignored.
const std::set<std::string> kTopKeys{"job",        "program", "realisations", "seed",         "sampling",
                                     "thresholds", "invalid", "parameters",   "correlations", "discharge_threshold"};

// Fields each distribution accepts besides dist and ratio_to.
const std::map<std::string, std::set<std::string>> kFields{
    {"constant", {"value"}},
    {"uniform", {"min", "max"}},
    {"loguniform", {"min", "max"}},
    {"normal", {"mean", "sd", "min", "max"}},
    {"lognormal", {"median", "gsd", "mean", "sd", "min", "max"}},
    {"triangular", {"min", "mode", "max"}},
    {"empirical", {"values", "csv", "column", "unit"}},
};

// One reader per parameter table; it holds references to the path, oracle, table, csvFiles and CSV
// callable, so it must not outlive the call that builds it in readParameters.
class ParameterReader {
 public:
  ParameterReader(const std::filesystem::path& file, const JobUnitsOracle& job, const std::string& key,
                  const toml::table& t, std::vector<InputFile>& csvFiles, const CsvBytes& csvBytes)
      : file_(file), job_(job), key_(key), t_(t), csvFiles_(csvFiles), csvBytes_(csvBytes) {}

  UncertainParameter read() {
    UncertainParameter p;
    p.key = key_;
    // The line is what readParameters sorts on to restore file order, and what its ratio check
    // names.
    p.line = static_cast<int>(t_.source().begin.line);
    if (const auto* r = t_.get("ratio_to")) {
      if (!r->is_string()) fail(r, "ratio_to must name a key");
      // ratio_to goes through keyOf like the parameter names, so an alias and the key it stands
      // for compare equal afterwards.
      p.ratioTo = job_.keyOf ? job_.keyOf(**r->as_string()) : std::string(**r->as_string());
      if (!job_.has(p.ratioTo)) fail(r, "ratio_to names " + quote(p.ratioTo) + ", which the job does not have");
    }
    const auto* dist = t_.get("dist");
    if (dist == nullptr || !dist->is_string()) fail(&t_, "needs dist = \"uniform\", \"normal\", ...");
    const std::string kind = **dist->as_string();
    const auto fields = kFields.find(kind);
    if (fields == kFields.end())
      fail(dist, "unknown distribution " + quote(kind) +
                     " (constant, uniform, loguniform, normal, lognormal, triangular, empirical)");
    // Every field must be known to the kind, besides dist and ratio_to: a normal distribution with
    // mode = 2 is refused here.
    for (const auto& [name, node] : t_) {
      const std::string field(name.str());
      if (field != "dist" && field != "ratio_to" && !fields->second.count(field))
        fail(&node, "a " + kind + " distribution has no field " + tooling::printable(field));
    }
    // Must be set before distribution(), because quantity() and empirical() refuse units for a
    // ratio.
    ratio_ = !p.ratioTo.empty();
    p.distribution = distribution(kind);
    // checkDistribution reports a reason, or an empty string when the distribution is acceptable.
    const std::string reason = checkDistribution(p.distribution);
    if (!reason.empty()) fail(&t_, reason);
    // typedUnit_ is only set by converted(), so a distribution typed wholly in bare numbers leaves
    // both units empty.
    if (!typedUnit_.empty()) p.typedUnit = typedUnit_, p.jobUnit = job_.unitOf(key_);
    return p;
  }

 private:
  [[noreturn]] void fail(const toml::node* node, const std::string& what) const {
    refuse(file_, node, quote(key_) + ": " + what);
  }

  // The node a message points at: a value made from a CSV cell has no line of
  // its own, its table has.
  const toml::node* at(const toml::node& node) const { return node.source().begin.line > 0 ? &node : &t_; }

  // TOML's nan and inf are numbers too, and a quantity converted to the job's
  // units may overflow: no value of a distribution is anything but finite.
  double finite(const toml::node& node, double value) const {
    // Refuses nan and inf written directly, and values of CSV cells that reach here through
    // withUnit.
    if (!std::isfinite(value)) fail(at(node), tooling::shortestText(value) + " is not a finite number");
    return value;
  }

  double converted(const toml::node& node, const std::string& text) const {
    double value = 0;
    try {
      // The oracle throws with its reason on an unknown unit or unparsable text; the reason is
      // reported at the node.
      value = job_.toJobUnits(key_, text);
    } catch (const std::exception& e) {
      fail(at(node), e.what());
    }
    // The first unit typed other than the job's names the key's in samples.csv.
    if (const auto split = jobs::splitQuantity(text);
        split && typedUnit_.empty() && job_.unitOf && !split->second.empty() && split->second != job_.unitOf(key_)) {
      // Only the first differing unit is kept: with a job in m/yr, min = "0.1 m/d" then max = "40
      // m/h" leaves "m/d".
      typedUnit_ = split->second;
    }
    // A finite typed number can still overflow once multiplied by a unit factor.
    if (!std::isfinite(value)) fail(at(node), quote(text) + " is beyond the range of a double in the job's units");
    return value;
  }

  // A quantity: a number in the job's units, or "number unit" (not for ratios).
  double quantity(const toml::node& node) const {
    // A TOML integer or float is taken as already in the job's units.
    if (const auto v = node.value<double>()) return finite(node, *v);
    if (!node.is_string()) fail(at(node), "a value must be a number or a string \"number unit\"");
    // Unit strings make no sense for a dimensionless ratio, so only bare numbers pass.
    if (ratio_) fail(&node, "a ratio is a bare number");
    return converted(node, **node.as_string());
  }

  // Required fields use field(); the truncation bounds use optionalField().
  double field(const char* name) const {
    const auto* node = t_.get(name);
    if (node == nullptr) fail(&t_, std::string("needs ") + name);
    return quantity(*node);
  }

  std::optional<double> optionalField(const char* name) const {
    const auto* node = t_.get(name);
    return node == nullptr ? std::nullopt : std::optional<double>(quantity(*node));
  }

  // Used for gsd, which is dimensionless, so a "number unit" string is refused even when not a
  // ratio.
  double pureNumber(const char* name) const {
    const auto* node = t_.get(name);
    if (node == nullptr) fail(&t_, std::string("needs ") + name);
    const auto v = node->value<double>();
    if (!v) fail(node, std::string(name) + " is a bare number");
    return finite(*node, *v);
  }

  Distribution distribution(const std::string& kind) const {
    Distribution d;
    if (kind == "constant") {
      d.a = field("value");
    } else if (kind == "uniform" || kind == "loguniform") {
      // Both kinds read the same min and max; only the kind differs.
      d.kind = kind == "uniform" ? DistributionKind::uniform : DistributionKind::loguniform;
      d.a = field("min");
      d.b = field("max");
    } else if (kind == "triangular") {
      d.kind = DistributionKind::triangular;
      d.a = field("min");
      d.b = field("mode");
      d.c = field("max");
    } else if (kind == "normal") {
      d.kind = DistributionKind::normal;
      d.a = field("mean");
      d.b = field("sd");
      // Truncation bounds are read after the parameters and converted the same way, so they are in
      // the same units.
      truncate(d);
    } else if (kind == "lognormal") {
      d = lognormal();
      truncate(d);
    } else {
      d = empirical();
    }
    return d;
  }

  Distribution lognormal() const {
    // Either pair selects the parametrisation; giving fields of both pairs is refused rather than
    // one silently winning.
    if (t_.contains("median") || t_.contains("gsd")) {
      if (t_.contains("mean") || t_.contains("sd")) fail(&t_, "give median and gsd, or mean and sd, not both");
      const double median = field("median"), gsd = pureNumber("gsd");
      // Written as !(x > 0) so that any value failing the comparison is refused.
      if (!(median > 0)) fail(t_.get("median"), "median must be > 0");
      if (!(gsd > 1)) fail(t_.get("gsd"), "gsd must be > 1");
      return lognormalFromMedian(median, gsd);
    }
    const double mean = field("mean"), sd = field("sd");
    if (!(mean > 0)) fail(t_.get("mean"), "mean must be > 0");
    if (!(sd > 0)) fail(t_.get("sd"), "sd must be > 0");
    return lognormalFromMoments(mean, sd);
  }

  void truncate(Distribution& d) const {
    // A bound is set only when written; unwritten ones keep the Distribution defaults.
    if (const auto lo = optionalField("min")) d.lower = *lo;
    if (const auto hi = optionalField("max")) d.upper = *hi;
  }

  Distribution empirical() const {
    Distribution d;
    d.kind = DistributionKind::empirical;
    // A unit would convert the values, which a bare-number ratio must not have.
    if (ratio_ && t_.contains("unit")) fail(t_.get("unit"), "a ratio is a bare number");
    // A "values" key that is not an array falls through to the csv branch and, without csv, to the
    // final refusal.
    if (const auto* list = t_.get_as<toml::array>("values")) {
      if (t_.contains("csv")) fail(&t_, "give values or csv, not both");
      for (const auto& v : *list) d.values.push_back(withUnit(v));
    } else if (const auto* csv = t_.get_as<std::string>("csv")) {
      const auto* column = t_.get_as<std::string>("column");
      if (column == nullptr) fail(&t_, "csv needs column = \"NAME\"");
      // The CSV path is taken from the uncertainty file's folder. Each cell is wrapped in a
      // toml::value so withUnit treats it like a TOML element; such a node has no line, so at()
      // points errors at the parameter's table.
      for (const double v : csvColumn(csv, file_.parent_path() / **csv, **column))
        d.values.push_back(withUnit(toml::value<double>(v)));
    } else {
      fail(&t_, "an empirical distribution needs values = [...] or csv = \"FILE\" with column");
    }
    // Sorted ascending after conversion, so the values are in the job's units.
    std::sort(d.values.begin(), d.values.end());
    return d;
  }

  double withUnit(const toml::node& v) const {
    const auto* unit = t_.get_as<std::string>("unit");
    // Without unit, or for a string element carrying its own unit, the element is an ordinary
    // quantity.
    if (unit == nullptr || !v.is_number()) return quantity(v);
    std::ostringstream text;
    // 17 significant digits make the double round-trip exactly through the text: values = [2.5]
    // with unit = "m/d" becomes "2.5 m/d".
    text.precision(17);
    text << *v.value<double>() << ' ' << **unit;
    return converted(v, text.str());
  }

  std::vector<double> csvColumn(const toml::node* at, const std::filesystem::path& path,
                                const std::string& column) const;

  const std::filesystem::path& file_;
  const JobUnitsOracle& job_;
  // Mutable because the const conversion methods record the first unit typed.
  mutable std::string typedUnit_;  // the unit of the last quantity typed with one
  std::string key_;
  const toml::table& t_;
  std::vector<InputFile>& csvFiles_;
  const CsvBytes& csvBytes_;
  bool ratio_ = false;
};

// A cell of an empirical distribution's column: a finite number, and nothing after it.
double cellValue(const std::string& text, const std::string& where) {
  double x = 0;
  // std::from_chars skips no whitespace and accepts no leading '+', so " 3" or "+3" is refused as
  // not a number.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (end != text.data() + text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    throw tooling::Failure(1, where + ": " + quote(text) + " is not a number");
  // An out-of-range cell still parses to its end, so it gets its own message instead of "not a
  // number".
  if (ec == std::errc::result_out_of_range)
    throw tooling::Failure(1, where + ": " + quote(text) + " is beyond the range of a double");
  // from_chars accepts "inf" and "nan", which are refused here.
  if (!std::isfinite(x)) throw tooling::Failure(1, where + ": " + quote(text) + " is not a finite number");
  return x;
}

// The CSV file is read once, and its digest kept for the checkpoints. Its
// first record names the columns; empty cells of the column are left out.
std::vector<double> ParameterReader::csvColumn(const toml::node* at, const std::filesystem::path& path,
                                               const std::string& column) const {
  std::string bytes;
  try {
    // A given CsvBytes callable replaces reading the disk, for tests and fuzzing.
    bytes = csvBytes_ ? csvBytes_(path) : readRunInput(path, "CSV file");
  } catch (const tooling::Failure& e) {
    // The CSV reading failure keeps its status and is prefixed with the uncertainty file's
    // location and the key.
    throw tooling::Failure(e.status(), whereIs(file_, at) + ": " + quote(key_) + ": " + e.what());
  }
  // One entry per parameter that reads a CSV file, so a file read by two parameters is listed
  // twice with the same digest.
  csvFiles_.push_back({key_, path, sha256(bytes)});
  // The name comes from the uncertainty file, which may put any character in it.
  const std::string shown = tooling::printable(path.string(), 4096);
  std::vector<double> values;
  // The CSV reader's refusals (status 1) name the file and the line.
  tooling::CsvRecords records(bytes, shown);
  std::vector<std::string> cells;
  int line = 0;
  // An empty file leaves cells empty, so the column lookup below fails with "no column".
  records.next(cells, line);  // the header; none in an empty file
  const auto found = std::find(cells.begin(), cells.end(), column);
  if (found == cells.end()) throw tooling::Failure(1, shown + ": no column " + quote(column) + " for " + quote(key_));
  // Only the first header cell with the name counts when names repeat.
  const auto index = static_cast<std::size_t>(found - cells.begin());
  // Rows too short to reach the column, and empty cells, are skipped rather than refused; the line
  // number comes from the CSV reader.
  while (records.next(cells, line))
    if (index < cells.size() && !cells[index].empty())
      values.push_back(cellValue(cells[index], shown + ":" + std::to_string(line)));
  return values;
}

toml::table parseText(const std::filesystem::path& file, std::string_view text) {
  try {
    // The path is passed as the source name, but the message below uses only the file name and
    // line.
    return toml::parse(text, file.string());
  } catch (const toml::parse_error& e) {
    std::string where = file.filename().string();
    if (e.source().begin.line > 0) where += ":" + std::to_string(e.source().begin.line);
    // toml++'s description is made printable and capped at 200 characters.
    throw tooling::Failure(1, where + ": " + tooling::printable(e.description(), 200));
  }
}

// A whole number: an integer, or a float that is one ("1e4"). toml++ converts
// a float to an integer without a check, which beyond their range is undefined.
std::optional<std::int64_t> wholeNumber(const toml::node& node) {
  if (const auto* f = node.as_floating_point())
    if (!(std::abs(f->get()) < 9223372036854775808.0)) return std::nullopt;
  return node.value<std::int64_t>();
}

template <class T>
T positiveCount(const std::filesystem::path& file, const toml::table& t, const char* key, T fallback) {
  const auto* node = t.get(key);
  if (node == nullptr) return fallback;
  const auto v = wholeNumber(*node);
  // realisations must fit the uint32 field and be at least 1; other counts need only be >= 0.
  // realisations = 0 and seed = -1 are both refused.
  if (!v || *v < 0 || (std::string(key) == "realisations" && (*v < 1 || *v > 0xFFFFFFFFLL)))
    refuse(file, node,
           std::string(key) + " must be a whole number" +
               (std::string(key) == "realisations" ? " from 1 to 4294967295" : " >= 0"));
  return static_cast<T>(*v);
}

void readHeader(const toml::table& t, UncertaintyInput& uncertainty) {
  const auto& file = uncertainty.file;
  for (const auto& [name, node] : t)
    if (!kTopKeys.count(std::string(name.str()))) refuse(file, &node, "unknown key " + quote(std::string(name.str())));
  const auto* job = t.get_as<std::string>("job");
  // No node to point at, so the message carries the file name only.
  if (job == nullptr) refuse(file, nullptr, "needs job = \"JOB.toml\" (or an input file with program = N)");
  uncertainty.job = file.parent_path() / **job;
  // The extension alone decides between a TOML job and an input file needing program.
  const bool toml = uncertainty.job.extension() == ".toml";
  // Read with a default of 0 first, then checked against the kind of job.
  uncertainty.program = positiveCount<int>(file, t, "program", 0);
  if (toml && t.contains("program"))
    refuse(file, t.get("program"), "program is for an input file; a TOML job names its own");
  if (!toml && (uncertainty.program < 1 || uncertainty.program > 4))
    refuse(file, t.get("job"), "an input file needs program = 1, 2, 3 or 4");
  // Defaults match those of UncertaintyInput.
  uncertainty.realisations = positiveCount<std::uint32_t>(file, t, "realisations", 1000);
  uncertainty.seed = positiveCount<std::uint64_t>(file, t, "seed", 1);
  if (const auto* s = t.get("sampling")) {
    // A non-string value gives nullopt, which equals neither word and is refused.
    const auto text = s->value<std::string>();
    if (text == "lhs")
      uncertainty.sampling = SamplingMethod::latinHypercube;
    else if (text == "random")
      uncertainty.sampling = SamplingMethod::random;
    else
      refuse(file, s, "sampling must be \"lhs\" or \"random\"");
  }
  if (const auto* s = t.get("invalid")) {
    const auto text = s->value<std::string>();
    if (text != "refuse" && text != "skip") refuse(file, s, "invalid must be \"refuse\" or \"skip\"");
    // Anything but "skip" or "refuse" was refused above, so this is the whole mapping.
    uncertainty.skipInvalid = text == "skip";
  }
}

}  // namespace

UncertaintyInput readUncertaintyHeader(const std::filesystem::path& file) {
  return readUncertaintyHeaderText(file, readRunInput(file, "uncertainty file"));
}

UncertaintyInput readUncertaintyHeaderText(const std::filesystem::path& file, std::string text) {
  UncertaintyInput uncertainty;
  uncertainty.file = file;
  uncertainty.text = std::move(text);
  // A slip reported by jobs::jobFileSlip ends in a usage failure before any parsing.
  if (const auto slip = jobs::jobFileSlip(file, uncertainty.text, "mc")) tooling::usageFailure(*slip);
  // The parsed table is dropped; readUncertaintyFile parses the kept text again.
  readHeader(parseText(file, uncertainty.text), uncertainty);
  return uncertainty;
}

namespace {

void readThresholds(const toml::table& t, const JobUnitsOracle& job, UncertaintyInput& uncertainty) {
  const auto* node = t.get("thresholds");
  if (node == nullptr) return;
  const auto* list = node->as_array();
  if (list == nullptr) refuse(uncertainty.file, node, "thresholds must be a list");
  for (const auto& v : *list) {
    double value = 0;
    // A bare number keeps its full value, but its text is written with the stream's default 6
    // significant digits: 0.1234567 is shown as "0.123457".
    if (const auto number = v.value<double>()) {
      value = *number;
      std::ostringstream text;
      text << value;
      uncertainty.thresholdTexts.push_back(text.str());
    } else if (const auto text = v.value<std::string>()) {
      // Without a concentration key there is no unit to convert to, so strings are refused.
      if (job.concentrationKey.empty())
        refuse(uncertainty.file, &v, "the job has no units: give thresholds as bare numbers");
      try {
        value = job.toJobUnits(job.concentrationKey, *text);
      } catch (const std::exception& e) {
        refuse(uncertainty.file, &v, "threshold " + tooling::printable(*text) + ": " + e.what());
      }
      uncertainty.thresholdTexts.push_back(*text);
    } else {
      refuse(uncertainty.file, &v, "a threshold is a number or a string \"number unit\"");
    }
    if (!std::isfinite(value)) refuse(uncertainty.file, &v, "a threshold must be a finite number");
    // Written as !(value >= 0) so that any value failing the comparison is refused.
    if (!(value >= 0)) refuse(uncertainty.file, &v, "a threshold must be >= 0");
    uncertainty.thresholds.push_back(value);
  }
}

// A site job's threshold of the control planes' discharge.
void readDischargeThreshold(const toml::table& t, const JobUnitsOracle& job, UncertaintyInput& uncertainty) {
  const auto* node = t.get("discharge_threshold");
  if (node == nullptr) return;
  // An empty conversion function is how the oracle says the job has no control planes.
  if (!job.dischargeToJobUnits) refuse(uncertainty.file, node, "discharge_threshold: the job has no control planes");
  std::string text;
  // A bare number is turned into text and converted like a string, so the oracle decides what its
  // unit is.
  if (const auto number = node->value<double>()) {
    std::ostringstream written;
    written << *number;
    text = written.str();
  } else if (const auto quantity = node->value<std::string>()) {
    text = *quantity;
  } else {
    refuse(uncertainty.file, node, "discharge_threshold is a number or a string \"number unit\"");
  }
  double value = 0;
  try {
    value = job.dischargeToJobUnits(text);
  } catch (const std::exception& e) {
    refuse(uncertainty.file, node, "discharge_threshold " + tooling::printable(text) + ": " + e.what());
  }
  if (!std::isfinite(value)) refuse(uncertainty.file, node, "discharge_threshold must be a finite number");
  if (!(value >= 0)) refuse(uncertainty.file, node, "discharge_threshold must be >= 0");
  uncertainty.dischargeThresholdText = text;
  uncertainty.dischargeThreshold = value;
}

void readParameters(const toml::table& t, const JobUnitsOracle& job, const CsvBytes& csv,
                    UncertaintyInput& uncertainty) {
  const auto* node = t.get("parameters");
  if (node == nullptr) return;
  const auto* table = node->as_table();
  if (table == nullptr) refuse(uncertainty.file, node, "parameters must be a table");
  for (const auto& [name, value] : *table) {
    // Names go through keyOf so alias names reach the job's keys before the existence check.
    const std::string key = job.keyOf ? job.keyOf(std::string(name.str())) : std::string(name.str());
    if (!job.has(key)) refuse(uncertainty.file, &value, "the job has no value " + quote(key));
    const auto* fields = value.as_table();
    if (fields == nullptr) refuse(uncertainty.file, &value, quote(key) + " must be a table { dist = ... }");
    // The reader appends to csvFiles as it reads, in the order the table is iterated.
    ParameterReader reader(uncertainty.file, job, key, *fields, uncertainty.csvFiles, csv);
    uncertainty.parameters.push_back(reader.read());
  }
  // toml++ keeps a table's keys sorted; file order is the order of their lines.
  std::stable_sort(uncertainty.parameters.begin(), uncertainty.parameters.end(),
                   [](const auto& a, const auto& b) { return a.line < b.line; });
  // Ratio chains are refused: a ratio to itself, or to a parameter that is itself a ratio (a
  // ratio_to b with b ratio_to c). A ratio to a job key that does not vary is allowed.
  for (const auto& p : uncertainty.parameters) {
    if (p.ratioTo.empty()) continue;
    const auto other = std::find_if(uncertainty.parameters.begin(), uncertainty.parameters.end(),
                                    [&](const auto& q) { return q.key == p.ratioTo; });
    if (p.ratioTo == p.key || (other != uncertainty.parameters.end() && !other->ratioTo.empty()))
      throw tooling::Failure(1, uncertainty.file.filename().string() + ":" + std::to_string(p.line) + ": " +
                                    quote(p.key) + ": ratio_to must name a value that is not itself a ratio");
  }
}

void readCorrelations(const toml::table& t, UncertaintyInput& uncertainty) {
  const auto* node = t.get("correlations");
  if (node == nullptr) return;
  const auto* table = node->as_table();
  if (table == nullptr) refuse(uncertainty.file, node, "correlations must be a table");
  // Returns an index into parameters as sorted into file order, so readParameters must run first;
  // missing and constant parameters are refused.
  auto indexOf = [&](const std::string& key, const toml::node& at) {
    const auto it = std::find_if(uncertainty.parameters.begin(), uncertainty.parameters.end(),
                                 [&](const auto& p) { return p.key == key; });
    if (it == uncertainty.parameters.end() || it->distribution.kind == DistributionKind::constant)
      refuse(uncertainty.file, &at, "correlation of " + quote(key) + ", which does not vary");
    return static_cast<std::size_t>(it - uncertainty.parameters.begin());
  };
  for (const auto& [name, value] : *table) {
    const std::string pair(name.str());
    // Split at the first comma: "a,b,c" pairs "a" with "b,c", which then fails the lookup.
    const auto comma = pair.find(',');
    if (comma == std::string::npos) refuse(uncertainty.file, &value, "a correlation's key is \"FIRST,SECOND\"");
    const auto rho = value.value<double>();
    // The bounds are strict, so ±1 is refused, and the negated test also refuses nan.
    if (!rho || !(*rho > -1 && *rho < 1))
      refuse(uncertainty.file, &value, "a rank correlation must lie between -1 and 1");
    uncertainty.correlations.push_back(
        {indexOf(pair.substr(0, comma), value), indexOf(pair.substr(comma + 1), value), *rho});
  }
}

}  // namespace

// Reads the file from disk and leaves CSV files to readRunInput.
UncertaintyInput readUncertaintyFile(const std::filesystem::path& file, const JobUnitsOracle& job) {
  return readUncertaintyFile(readUncertaintyHeader(file), job);
}

UncertaintyInput readUncertaintyFile(const UncertaintyInput& header, const JobUnitsOracle& job, const CsvBytes& csv) {
  // Parses the bytes kept by the header pass, so the file is never read twice.
  const auto t = parseText(header.file, header.text);
  UncertaintyInput uncertainty;
  uncertainty.file = header.file;
  uncertainty.text = header.text;
  // jobText is carried over, since readHeader fills every other header field again from the table.
  uncertainty.jobText = header.jobText;
  readHeader(t, uncertainty);
  readThresholds(t, job, uncertainty);
  readDischargeThreshold(t, job, uncertainty);
  readParameters(t, job, csv, uncertainty);
  // Last, because correlations refer to parameters by their index.
  readCorrelations(t, uncertainty);
  return uncertainty;
}

}  // namespace plumex::mc
