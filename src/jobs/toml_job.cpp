// JobDefinition::fromToml: a TOML job read into values by key, in the job's units,
// with every value checked against its allowed range where it stands.
//
// A value is a bare number in the job's units, or a text "number unit" that is
// converted once. Every key of the file must be known: an unknown one is refused
// with the nearest known name. Keys that exclude each other (velocity or
// hydraulic conductivity, retardation or bulk density, half-life or decay) are
// refused together, and so is a value that would not be used.
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/dates.hpp"
#include "jobs/job_values.hpp"
#include "jobs/toml_lists.hpp"
#include "plumex/limits.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::jobs {
namespace {

// Levenshtein distance kept in a single row of b.size()+1 cells. After pass i, row[j] is the
// distance from a's first i characters to b's first j. Example: "thicknes" against "thickness"
// ends at 1 (one insertion).
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      // The three options are deletion, insertion and substitution, and substitution is free when
      // the characters match. `up` saves the old row[j] before this line overwrites it, because it
      // becomes the diagonal for cell j+1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// "0,004" (or "0,3 m") as it would be written with a decimal point ("0.004",
// "0.3 m"); "" for a text that does not begin with a number with a decimal comma.
std::string decimalComma(std::string_view text) {
  // Accepts an optional sign, at least one digit, a comma and then a digit. Only that first comma
  // becomes a dot, so "1,5,2" gives "1.5,2". Example: in "0,3 m" the digits end at i = 1, text[1]
  // is ',' and text[2] is '3', so the result is "0.3 m".
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  // i == digits rejects a comma with no digit before it (",5", "-,5"). i + 1 >= size rejects a
  // comma at the very end.
  if (i == digits || i + 1 >= text.size() || text[i] != ',' || !std::isdigit(static_cast<unsigned char>(text[i + 1])))
    return "";
  std::string fixed(text);
  fixed[i] = '.';
  return fixed;
}

// The aggregate order is: low bound kind, low value, high bound kind, high value, then the note
// for the high bound (readAxis sets the same note through highNote).
Range above(double lo) { return {Range::Strict, lo, Range::None, 0, ""}; }
Range atLeast(double lo) { return {Range::Inclusive, lo, Range::None, 0, ""}; }
Range anyValue() { return {}; }
// A range with a bound taken from another value of the job (named by `note`,
// as atLeastValue's lower one) holds when the file is read, and is not kept
// with the value: the programs' checks see to it once the other may change.
Range between(double lo, double hi, std::string note = "") {
  const bool fromOther = !note.empty();
  return {Range::Inclusive, lo, Range::Inclusive, hi, std::move(note), fromOther};
}
// For a lower bound that comes from a value just read, such as breakthrough.to >= from. take
// checks it now, but because fromOther is set, the value is stored with anyValue.
Range atLeastValue(double lo) {
  Range range = atLeast(lo);
  range.fromOther = true;
  return range;
}

// Reads one parsed TOML table into a JobDefinition::Impl. Each read method either records values
// in job_ through take, instant or withDefault, or throws through fail, so the first problem in
// reading order ends the read. The reader holds only references: the file name and the Impl must
// outlive it.
class TomlReader {
 public:
  TomlReader(const std::string& file, JobDefinition::Impl& job) : file_(file), job_(job) {}

  void read(const toml::table& root);

 private:
  // Marked [[noreturn]], so code after a failing check may rely on that check having passed.
  // readAquifer does this when it dereferences `text` after its fail.
  [[noreturn]] void fail(int line, const std::string& message) const { jobFileError(file_, line, message); }
  static int lineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

  // As written in the file: 1.3, "5 m".
  static std::string written(const toml::node& node) {
    // Shows a value as it reads in the file, for messages. Texts are quoted and made printable,
    // floats are given in shortest form, dates and date-times go through toml++'s stream output,
    // and anything else becomes "a " followed by its node type.
    if (auto s = node.as_string()) return "\"" + tooling::printable(s->get()) + "\"";
    if (auto i = node.as_integer()) return std::to_string(i->get());
    if (auto f = node.as_floating_point()) return tooling::shortestText(f->get());
    std::ostringstream type;
    if (auto d = node.as_date()) {
      type << d->get();
      return type.str();
    }
    if (auto dt = node.as_date_time()) {
      type << dt->get();
      return type.str();
    }
    type << node.type();
    return "a " + type.str();
  }

  void checkKeys(const toml::table& table, const std::string& prefix,
                 std::initializer_list<std::string_view> known) const {
    // Copies the list into a vector so that the check and the search for the nearest name live in
    // one overload only.
    checkKeys(table, prefix, std::vector<std::string_view>(known));
  }
  void checkKeys(const toml::table& table, const std::string& prefix, const std::vector<std::string_view>& known) const;
  std::string text(const toml::table& table, const std::string& prefix, const char* name, bool needed) const;
  const toml::table* subtable(const toml::table& parent, const std::string& prefix, const char* name) const;
  const toml::table& requiredTable(const toml::table& parent, const char* name) const;

  double number(const toml::node& node, const std::string& key, Quantity quantity) const;
  double take(const toml::node& node, const std::string& key, Quantity quantity, const Range& range);
  std::string typedText(const toml::node& node, Quantity quantity) const;
  // A time on the job's clock: a model time, or with [time] origin a date.
  double instant(const toml::node& node, const std::string& key, const Range& range);
  double requiredInstant(const toml::table& table, const std::string& prefix, const char* name, const Range& range);
  std::optional<double> dateOf(const toml::node& node) const;
  // The value of `name` in `table`, added as `prefix.name`; nullopt when absent.
  std::optional<double> optional(const toml::table& table, const std::string& prefix, const char* name,
                                 Quantity quantity, const Range& range);
  double required(const toml::table& table, const std::string& prefix, const char* name, Quantity quantity,
                  const Range& range);
  double withDefault(const toml::table& table, const std::string& prefix, const char* name, Quantity quantity,
                     const Range& range, double fallback);
  long long integer(const toml::table& table, const std::string& key, const char* name, long long fallback) const;
  void exclusive(const toml::table& table, const std::string& prefix, const char* a, const char* b) const;
  void unused(const toml::table& table, const std::string& prefix, const char* name, const std::string& why) const;

  void readUnits(const toml::table& root);
  void readTime(const toml::table& root);
  void readAquifer(const toml::table& root);
  void readSorption(const toml::table& aquifer);
  void readSource(const toml::table& root, double thickness);
  void readHistory(const toml::table& source);
  void readNumerics(const toml::table& root);
  void readWells(const toml::table& root, double thickness);
  void readBreakthrough(const toml::table& root);
  void readDistribution(const toml::table& root, double thickness);
  long long readAxis(const toml::table& table, const char* name, double lowest, double highest, const std::string& note,
                     int programNodes);
  void readSite(const toml::table& root);
  // A site job's parts.
  void readSpecies(const toml::table& root);
  void readSources(const toml::table& root, double thickness);
  void readSourceLevels(const toml::table& source, const std::string& p);
  void readPatch(const toml::table& source, const std::string& p, double thickness);
  int readLevelHistory(const toml::node& node, const std::string& key);
  void readScreen(const toml::table& well, const std::string& p, double thickness);
  void readPlanes(const toml::table& root, double thickness);
  void readPlaneAxis(const toml::table& plane, const std::string& p, const char* name, double lowest, double highest);
  const toml::array& tables(const toml::table& root, const char* name) const;
  bool planes_ = false;

 public:
  // The [site] table of a job or a site file.
  SitePlacement site(const toml::table& site) const;

 private:
  const std::string& file_;
  JobDefinition::Impl& job_;
};

void TomlReader::checkKeys(const toml::table& table, const std::string& prefix,
                           const std::vector<std::string_view>& known) const {
  // Every key of `table` must be in `known`. The first unknown key, in table order, fails and
  // names the nearest known key if one is close enough.
  for (auto&& [key, node] : table) {
    const std::string_view name = key.str();
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    std::string message = "unknown key " + prefix + tooling::printable(name);
    std::string_view best;
    // A suggestion must be at most max(2, len/3) edits away. Example: "porosty" (7 characters)
    // allows 2 edits, and "porosity" is 1 away, so it is suggested. A 12-character key allows 4
    // edits.
    std::size_t bestDistance = std::max<std::size_t>(2, name.size() / 3) + 1;
    for (std::string_view candidate : known) {
      const std::size_t d = editDistance(name, candidate);
      // Only a strictly smaller distance replaces `best`, so on a tie the candidate listed first
      // in `known` wins.
      if (d < bestDistance) best = candidate, bestDistance = d;
    }
    // When no candidate is near enough, the message is sent without a suggestion.
    if (!best.empty()) message += " (did you mean " + prefix + std::string(best) + "?)";
    fail(static_cast<int>(key.source().begin.line), message);
  }
}

const toml::table* TomlReader::subtable(const toml::table& parent, const std::string& prefix, const char* name) const {
  // Returns nullptr only when the key is absent. A key that is present but is not a table fails
  // instead of being passed over.
  const toml::node* node = parent.get(name);
  if (!node) return nullptr;
  if (!node->is_table()) fail(lineOf(*node), prefix + name + " must be a table");
  return node->as_table();
}

const toml::table& TomlReader::requiredTable(const toml::table& parent, const char* name) const {
  const toml::table* table = subtable(parent, "", name);
  if (!table) fail(0, std::string("[") + name + "] is missing");
  return *table;
}

double TomlReader::number(const toml::node& node, const std::string& key, Quantity quantity) const {
  double value = 0;
  // Integers and floats are taken as already being in the job's units. Only a text of the form
  // "number unit" goes through the unit system.
  if (auto i = node.as_integer()) {
    value = static_cast<double>(i->get());
  } else if (auto f = node.as_floating_point()) {
    value = f->get();
  } else if (auto s = node.as_string()) {
    const auto split = splitQuantity(s->get());
    if (!split) fail(lineOf(node), key + " = " + written(node) + " must begin with a number");
    // This runs only once the text has split into a number and a unit, and before conversion, so a
    // text with a decimal comma gets this hint instead of the unit error below.
    if (const std::string comma = decimalComma(s->get()); !comma.empty()) {
      fail(lineOf(node), key + " = " + written(node) + ": a decimal comma? write " + comma);
    }
    const std::optional<double> converted = job_.unitSystem->convert(split->first, split->second, quantity);
    if (!converted) {
      // The job's own unit for the quantity is offered as an example. An empty unit text means the
      // quantity is a pure number.
      const std::string unit = job_.unitSystem->unitText(quantity);
      fail(lineOf(node), key + " = " + written(node) + ": \"" + tooling::printable(split->second) +
                             "\" is not a unit of " + key +
                             (unit.empty() ? " (a pure number)" : " (like " + unit + ")"));
    }
    value = *converted;
  } else {
    fail(lineOf(node), key + " must be a number or a text \"number unit\"");
  }
  // Applies after every branch, so an integer, a float or a converted text that comes out infinite
  // or NaN is refused the same way.
  if (!std::isfinite(value)) fail(lineOf(node), key + " = " + written(node) + " must be a finite number");
  return value;
}

// A quantity's text as typed when its unit is not the one the job keeps it in
// ("8 m/d" in a job in m and yr); empty for a bare number or the job's own unit.
std::string TomlReader::typedText(const toml::node& node, Quantity quantity) const {
  // Returns the whole text, made printable, and not only its unit, so take can pass it to job_.add
  // beside the converted value. Example: "8 m/d" in a job kept in m and yr comes back as "8 m/d".
  // A bare number comes back as "".
  const auto* s = node.as_string();
  if (s == nullptr) return {};
  const auto split = splitQuantity(s->get());
  if (!split || split->second.empty() || split->second == job_.unitSystem->unitText(quantity)) return {};
  return tooling::printable(s->get());
}

// Converts, checks the range, then records the value under its full key, in that order, so a value
// out of range never reaches job_. When fromOther is set, the range is checked here but the value
// is stored with anyValue, because the value it depends on may change later.
double TomlReader::take(const toml::node& node, const std::string& key, Quantity quantity, const Range& range) {
  const double value = number(node, key, quantity);
  if (!range.contains(value)) fail(lineOf(node), key + " = " + written(node) + " must be " + range.text());
  job_.add(key, value, quantity, lineOf(node), range.fromOther ? anyValue() : range, typedText(node, quantity));
  return value;
}

// A TOML date or date-time, or a text that is one ("2026-06-30"), as days
// since 1970-01-01; nullopt for anything else.
std::optional<double> TomlReader::dateOf(const toml::node& node) const {
  // A native TOML date is first turned back into text, so native and quoted dates are parsed by
  // the same daysSinceEpoch.
  if (node.is_date() || node.is_date_time()) return daysSinceEpoch(written(node));
  if (auto s = node.as_string()) return daysSinceEpoch(s->get());
  return std::nullopt;
}

// Model times are counted from [time] origin; a date becomes the model time
// that falls on it. A bare number that, read as a time after the origin,
// would lie more than 500 years on is a year written for a date: refused.
double TomlReader::instant(const toml::node& node, const std::string& key, const Range& range) {
  // A date is tried first. Anything dateOf does not accept is read by take as a model time in the
  // job's time unit.
  const std::optional<double> days = dateOf(node);
  if (!days) {
    const double value = take(node, key, Quantity::Time, range);
    // 500 years expressed in the job's time unit. If convert gives nullopt, the check below is
    // skipped.
    const std::optional<double> limit = job_.unitSystem->convert(500, "yr", Quantity::Time);
    // Applies only when an origin is set. Example: in a job kept in d, 2024 is below 500 yr and
    // passes. In a job kept in yr, 2024 exceeds 500, and because it is whole and under 10000 the
    // message suggests "2024-01-01".
    if (!job_.timeOrigin.empty() && limit && value > *limit) {
      const bool year = value == std::floor(value) && value < 10000;
      fail(lineOf(node), key + " = " + written(node) + " is a model time, " + tooling::messageNumber(value) + " " +
                             job_.units.time + " after time.origin = " + job_.timeOrigin + "; write a date as one" +
                             (year ? " (\"" + tooling::messageNumber(value) + "-01-01\")" : std::string()));
    }
    return value;
  }
  if (job_.timeOrigin.empty()) {
    fail(lineOf(node), key + " = " + written(node) + " is a date: a job gives dates with [time] origin, the date of " +
                           "model time 0");
  }
  // Days after the origin, multiplied by the job's time units per day. Example: with time in d, a
  // date 10 days after the origin gives model time 10.
  const std::optional<double> perDay = job_.unitSystem->convert(1, "d", Quantity::Time);
  const double value = (*days - job_.originDays) * *perDay;
  // A date before the origin fails with its own message here, before the range check could report
  // it as a negative time.
  if (*days < job_.originDays) {
    fail(lineOf(node), key + " = " + written(node) + " is before time.origin = " + job_.timeOrigin);
  }
  if (!range.contains(value)) {
    fail(lineOf(node), key + " = " + written(node) + " (" + tooling::messageNumber(value) + " " + job_.units.time +
                           " after time.origin) must be " + range.text());
  }
  // No typed text is kept for a date. The value stored is the model time counted from the origin.
  job_.add(key, value, Quantity::Time, lineOf(node), range.fromOther ? anyValue() : range);
  return value;
}

double TomlReader::requiredInstant(const toml::table& table, const std::string& prefix, const char* name,
                                   const Range& range) {
  const toml::node* node = table.get(name);
  // A missing key is reported at the line of its table.
  if (!node) fail(lineOf(table), prefix + name + " is missing");
  return instant(*node, prefix + name, range);
}

// [time] origin: the date (or date-time) of model time 0.
void TomlReader::readTime(const toml::table& root) {
  // [time] is optional. Without it timeOrigin stays empty, and instant refuses dates. read() calls
  // this before anything that reads an instant.
  const toml::table* table = subtable(root, "", "time");
  if (!table) return;
  checkKeys(*table, "time.", {"origin"});
  const toml::node* origin = table->get("origin");
  if (!origin) fail(lineOf(*table), "time.origin is missing");
  const std::optional<double> days = dateOf(*origin);
  if (!days) {
    fail(lineOf(*origin), "time.origin = " + written(*origin) + " must be a date (1995-01-01) or a date-time " +
                              "(1995-01-01T00:00:00Z)");
  }
  // A quoted origin is kept exactly as written, and a native date is kept in toml++'s text form.
  // Messages show this text, while originDays is used for the arithmetic.
  job_.timeOrigin = origin->is_string() ? origin->as_string()->get() : written(*origin);
  job_.originDays = *days;
}

std::optional<double> TomlReader::optional(const toml::table& table, const std::string& prefix, const char* name,
                                           Quantity quantity, const Range& range) {
  const toml::node* node = table.get(name);
  if (!node) return std::nullopt;
  return take(*node, prefix + name, quantity, range);
}

double TomlReader::required(const toml::table& table, const std::string& prefix, const char* name, Quantity quantity,
                            const Range& range) {
  std::optional<double> value = optional(table, prefix, name, quantity, range);
  if (!value) fail(lineOf(table), prefix + name + " is missing");
  return *value;
}

double TomlReader::withDefault(const toml::table& table, const std::string& prefix, const char* name, Quantity quantity,
                               const Range& range, double fallback) {
  if (std::optional<double> value = optional(table, prefix, name, quantity, range)) return *value;
  job_.add(prefix + name, fallback, quantity, 0);
  return fallback;
}

long long TomlReader::integer(const toml::table& table, const std::string& key, const char* name,
                              long long fallback) const {
  const toml::node* node = table.get(name);
  if (!node) return fallback;
  if (!node->is_integer()) fail(lineOf(*node), key + " = " + written(*node) + " must be a whole number");
  return node->as_integer()->get();
}

void TomlReader::exclusive(const toml::table& table, const std::string& prefix, const char* a, const char* b) const {
  // Reports at whichever of the two keys comes later in the file.
  if (table.get(a) && table.get(b)) {
    fail(std::max(lineOf(*table.get(a)), lineOf(*table.get(b))),
         prefix + a + " and " + prefix + b + " exclude each other: give one of them");
  }
}

void TomlReader::unused(const toml::table& table, const std::string& prefix, const char* name,
                        const std::string& why) const {
  // Refuses a key that is present but would be ignored in the variant the job chose, and gives the
  // reason in the message.
  if (const toml::node* node = table.get(name)) fail(lineOf(*node), prefix + name + " is not used: " + why);
}

void TomlReader::readUnits(const toml::table& root) {
  // Any unit not given stays at its default: length m, time d, concentration mg/L.
  std::string texts[3] = {"m", "d", "mg/L"};
  const char* names[3] = {"length", "time", "concentration"};
  int lines[3] = {0, 0, 0};
  if (const toml::table* units = subtable(root, "", "units")) {
    checkKeys(*units, "units.", {"length", "time", "concentration"});
    for (int k = 0; k < 3; ++k) {
      if (const toml::node* node = units->get(names[k])) {
        if (!node->is_string()) fail(lineOf(*node), std::string("units.") + names[k] + " must be a text");
        texts[k] = node->as_string()->get();
        lines[k] = lineOf(*node);
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    try {
      JobUnitSystem probe(k == 0 ? texts[0] : "m", k == 1 ? texts[1] : "d", k == 2 ? texts[2] : "mg/L");
    } catch (const std::invalid_argument& e) {
      fail(lines[k], std::string("units.") + names[k] + " = " + e.what());
    }
  }
  job_.unitSystem.emplace(texts[0], texts[1], texts[2]);
  job_.units = {texts[0], texts[1], texts[2]};
}

void TomlReader::readAquifer(const toml::table& root) {
  const toml::table& aquifer = requiredTable(root, "aquifer");
  const std::string p = "aquifer.";
  checkKeys(aquifer, p,
            {"thickness", "velocity", "hydraulic_conductivity", "gradient", "porosity", "retardation", "bulk_density",
             "koc", "foc", "kd", "half_life", "decay", "decay_applies_to", "diffusion", "dispersivity"});
  // Read first because the checks against aquifer.thickness in later readers take it from job_.
  required(aquifer, p, "thickness", Quantity::Length, above(0));
  if (const toml::node* phases = aquifer.get("decay_applies_to")) {
    const std::optional<std::string> text = phases->value<std::string>();
    if (!text || (*text != "dissolved and sorbed" && *text != "dissolved")) {
      fail(lineOf(*phases), "aquifer.decay_applies_to = " + written(*phases) +
                                " must be \"dissolved and sorbed\" (the default) or \"dissolved\"");
    }
    // `text` holds a value here because the fail above does not return.
    job_.decayDissolvedOnly = *text == "dissolved";
  }
  // The exclusions are checked before either branch reads its keys, so giving both keys of a pair
  // fails and names the pair, rather than silently dropping one.
  exclusive(aquifer, p, "velocity", "hydraulic_conductivity");
  exclusive(aquifer, p, "retardation", "bulk_density");
  exclusive(aquifer, p, "half_life", "decay");
  // Without velocity the job is in the hydraulic-conductivity mode, which needs
  // hydraulic_conductivity and gradient, plus porosity below.
  const bool fromDarcy = !aquifer.get("velocity");
  if (fromDarcy && !aquifer.get("hydraulic_conductivity")) {
    fail(lineOf(aquifer), "aquifer.velocity is missing (or give hydraulic_conductivity, gradient and porosity)");
  }
  if (fromDarcy) {
    required(aquifer, p, "hydraulic_conductivity", Quantity::Velocity, above(0));
    required(aquifer, p, "gradient", Quantity::Pure, above(0));
  } else {
    required(aquifer, p, "velocity", Quantity::Velocity, atLeast(0));
    unused(aquifer, p, "gradient", "it goes with aquifer.hydraulic_conductivity");
  }
  const bool sorption = aquifer.get("bulk_density") != nullptr;
  // Porosity is required, in (0, 1], in each of the three cases listed in the message below, and
  // is refused otherwise. read() sets planes_ before calling readAquifer so this test can see it.
  if (fromDarcy || sorption || planes_) {
    required(aquifer, p, "porosity", Quantity::Pure, {Range::Strict, 0, Range::Inclusive, 1, ""});
  } else {
    unused(aquifer, p, "porosity",
           "it goes with aquifer.hydraulic_conductivity, aquifer.bulk_density or [[control_planes]]");
  }
  readSorption(aquifer);
  // With [[species]], each species has its own decay, so aquifer.decay is recorded as 0 without a
  // file line.
  if (!job_.species.empty()) {
    for (const char* name : {"half_life", "decay"}) unused(aquifer, p, name, "each [[species]] has its own");
    job_.add("aquifer.decay", 0, Quantity::Rate, 0, atLeast(0));
  } else if (!optional(aquifer, p, "half_life", Quantity::Time, above(0))) {
    withDefault(aquifer, p, "decay", Quantity::Rate, atLeast(0), 0);
  }
  withDefault(aquifer, p, "diffusion", Quantity::Diffusion, atLeast(0), 0);
  // The dispersivity table is required. Longitudinal and transverse_horizontal must be above 0,
  // while transverse_vertical may be 0.
  const toml::table* dispersivity = subtable(aquifer, p, "dispersivity");
  if (!dispersivity) fail(lineOf(aquifer), "aquifer.dispersivity is missing");
  const std::string d = "aquifer.dispersivity.";
  checkKeys(*dispersivity, d, {"longitudinal", "transverse_horizontal", "transverse_vertical"});
  required(*dispersivity, d, "longitudinal", Quantity::Length, above(0));
  required(*dispersivity, d, "transverse_horizontal", Quantity::Length, above(0));
  required(*dispersivity, d, "transverse_vertical", Quantity::Length, atLeast(0));
}

// retardation, or bulk_density with kd or with koc and foc; none: 1.
void TomlReader::readSorption(const toml::table& aquifer) {
  const std::string p = "aquifer.";
  if (!aquifer.get("bulk_density")) {
    for (const char* name : {"kd", "koc", "foc"}) unused(aquifer, p, name, "it goes with aquifer.bulk_density");
    withDefault(aquifer, p, "retardation", Quantity::Pure, atLeast(1), 1);
    return;
  }
  required(aquifer, p, "bulk_density", Quantity::Density, above(0));
  // With kd, foc is refused. Without kd, both koc and foc are required, and foc must lie in [0,
  // 1].
  exclusive(aquifer, p, "kd", "koc");
  if (aquifer.get("kd")) {
    unused(aquifer, p, "foc", "it goes with aquifer.koc");
    required(aquifer, p, "kd", Quantity::Partition, atLeast(0));
    return;
  }
  if (!aquifer.get("koc")) fail(lineOf(aquifer), "aquifer.kd is missing (or give koc and foc)");
  required(aquifer, p, "koc", Quantity::Partition, atLeast(0));
  required(aquifer, p, "foc", Quantity::Pure, between(0, 1));
}

void TomlReader::readSource(const toml::table& root, double thickness) {
  // [[sources]] takes the place of [source]. When both are present, the error is reported at
  // [source].
  if (root.get("sources")) {
    if (const toml::node* one = root.get("source")) fail(lineOf(*one), "[source] is not used: the job has [[sources]]");
    readSources(root, thickness);
    return;
  }
  const toml::table& source = requiredTable(root, "source");
  const std::string p = "source.";
  checkKeys(source, p, {"width", "bottom", "top", "concentration", "half_life", "decay", "history", "factor"});
  readPatch(source, p, thickness);
  // read() sets job_.program before this runs. Which source keys are allowed depends on it and on
  // the number of species.
  const int program = job_.program;
  // With several species, the concentrations or histories are tables keyed by species name and are
  // read by readSourceLevels. With one species, programs 1 and 2 take a single concentration above
  // 0, and programs 3 and 4 take a history read below.
  if (job_.species.size() > 1) {
    readSourceLevels(source, p);
  } else if (program <= 2) {
    unused(source, p, "history", "programs 1 and 2 take source.concentration");
    required(source, p, "concentration", Quantity::Concentration, above(0));
  } else {
    unused(source, p, "concentration", "programs 3 and 4 take source.history");
  }
  // Only program 2 keeps a source decay. Its decay accepts any value, negatives included, and
  // defaults to 0 when neither key is given.
  if (program == 2) {
    exclusive(source, p, "half_life", "decay");
    if (!optional(source, p, "half_life", Quantity::Time, above(0))) {
      withDefault(source, p, "decay", Quantity::Rate, anyValue(), 0);
    }
  } else {
    for (const char* name : {"half_life", "decay"}) unused(source, p, name, "only program 2 has a decaying source");
  }
  // This is the single-species history. With several species, readSourceLevels has already read
  // the histories.
  if (program >= 3 && job_.species.size() <= 1) readHistory(source);
  withDefault(source, p, "factor", Quantity::Pure, above(0), 1);
}

// history = [[time, concentration], ...]: at most 100 points (program 3) or 500
// steps (program 4).
void TomlReader::readHistory(const toml::table& source) {
  const toml::node* node = source.get("history");
  if (!node) fail(lineOf(source), "source.history is missing");
  job_.history = readLevelHistory(*node, "source.history");
}

// The history at `key`; its count. The histories of a site job share their
// times: each after the first must have the first one's.
int TomlReader::readLevelHistory(const toml::node& node, const std::string& name) {
  // The history must be an array of 1 to maxHistory(program) [time, concentration] pairs.
  const toml::array* history = node.as_array();
  if (!history) fail(lineOf(node), name + " must be an array of [time, concentration] pairs");
  const int capacity = maxHistory(job_.program);
  const int count = static_cast<int>(history->size());
  if (count < 1 || count > capacity) {
    fail(lineOf(node), name + " has " + std::to_string(count) + " entries, must have 1 to " + std::to_string(capacity));
  }
  // firstHistory names the first history read in the job. Every later history must match its count
  // and, point by point, its times.
  const std::string& first = job_.firstHistory;
  if (!first.empty() && count != job_.history) {
    fail(lineOf(node), name + " has " + std::to_string(count) + " entries, " + first + " has " +
                           std::to_string(job_.history) + ": the histories of a job share their times");
  }
  for (int i = 1; i <= count; ++i) {
    const std::string key = name + "[" + std::to_string(i) + "]";
    // get(i - 1) cannot be null because i runs only up to the array's size.
    const toml::array* pair = history->get(i - 1)->as_array();
    if (!pair || pair->size() != 2) fail(lineOf(*history->get(i - 1)), key + " must be a [time, concentration] pair");
    // A point's time may be a model time or a date, and must be at least 0. It is recorded under
    // "NAME[i].time".
    const double time = instant(*pair->get(0), key + ".time", atLeast(0));
    const std::string firstTime = first + "[" + std::to_string(i) + "].time";
    // The comparison uses the converted stored values and requires them to be exactly equal.
    if (!first.empty() && time != job_.get(firstTime)) {
      fail(lineOf(*pair->get(0)), key + ".time = " + written(*pair->get(0)) + " must be " +
                                      tooling::messageNumber(job_.get(firstTime)) + " as " + firstTime +
                                      ": the histories of a job share their times");
    }
    // In program 4 a concentration must be at least 0. Program 3 accepts any value.
    take(*pair->get(1), key + ".concentration", Quantity::Concentration, job_.program == 4 ? atLeast(0) : anyValue());
  }
  // Only the first history sets firstHistory and the count. Example: a first history of 3 points
  // makes job_.history 3, and a later history of 4 points then fails at the count check.
  if (first.empty()) job_.firstHistory = name, job_.history = count;
  return count;
}

void TomlReader::readNumerics(const toml::table& root) {
  const toml::table* numerics = subtable(root, "", "numerics");
  const toml::table empty;
  const toml::table& table = numerics ? *numerics : empty;
  checkKeys(table, "numerics.", {"ngauss", "nterms"});
  const long long ngauss = integer(table, "numerics.ngauss", "ngauss", 104);
  if (!isGaussSize(ngauss)) {
    fail(lineOf(*table.get("ngauss")),
         "numerics.ngauss = " + std::to_string(ngauss) + " must be one of " + gaussSizesText(", "));
  }
  const long long nterms = integer(table, "numerics.nterms", "nterms", 50);
  if (nterms < 1 || nterms > 2147483647) {
    fail(lineOf(*table.get("nterms")), "numerics.nterms = " + std::to_string(nterms) + " must be >= 1");
  }
  const int line = numerics ? lineOf(*numerics) : 0;
  job_.add("numerics.ngauss", static_cast<double>(ngauss), Quantity::Pure, line);
  job_.add("numerics.nterms", static_cast<double>(nterms), Quantity::Pure, line);
}

void TomlReader::readWells(const toml::table& root, double thickness) {
  const toml::node* node = root.get("wells");
  if (!node) return;
  const toml::array* wells = node->as_array();
  if (!wells || !wells->is_array_of_tables()) fail(lineOf(*node), "wells must be written as [[wells]] tables");
  const int count = static_cast<int>(wells->size());
  // More than MAXSITEWELLS wells fails, reported at the first well past the limit.
  if (count > MAXSITEWELLS) {
    fail(lineOf(*wells->get(MAXSITEWELLS)),
         "wells: " + std::to_string(count) + " wells, must be at most " + std::to_string(MAXSITEWELLS));
  }
  // More than MAXOBS wells is accepted but marks the job beyondPrograms.
  if (count > MAXOBS) job_.beyondPrograms = true;
  for (int j = 1; j <= count; ++j) {
    // as_table cannot be null here because is_array_of_tables was checked above.
    const toml::table& well = *wells->get(j - 1)->as_table();
    const std::string p = "wells[" + std::to_string(j) + "].";
    checkKeys(well, p, {"name", "x", "y", "z", "screen"});
    // An unnamed well is named by its 1-based position, so the third well is "3".
    std::string name = std::to_string(j);
    if (const toml::node* n = well.get("name")) {
      if (!n->is_string()) fail(lineOf(*n), p + "name must be a text");
      name = n->as_string()->get();
    }
    job_.wellNames.push_back(name);
    required(well, p, "x", Quantity::Length, atLeast(0));
    required(well, p, "y", Quantity::Length, anyValue());
    // z and screen exclude each other. A screened well reads its interval, and any other well
    // requires z in [0, thickness].
    exclusive(well, p, "z", "screen");
    job_.screened.push_back(well.get("screen") != nullptr);
    if (job_.screened.back()) {
      readScreen(well, p, thickness);
    } else {
      required(well, p, "z", Quantity::Length, between(0, thickness, "aquifer.thickness"));
    }
  }
  // Set after the loop. readBreakthrough tests job_.wells, so read() must call readWells first.
  job_.wells = count;
}

void TomlReader::readBreakthrough(const toml::table& root) {
  const toml::table* table = subtable(root, "", "breakthrough");
  // [breakthrough] is required exactly when the job has wells or control planes. It fails if given
  // without them and fails if missing with them.
  if (job_.wells == 0 && !planes_) {
    if (table) fail(lineOf(*table), "[breakthrough] is not used: the job has no [[wells]]");
    return;
  }
  if (!table) {
    fail(0, std::string("[breakthrough] is missing: the ") + (job_.wells > 0 ? "wells" : "control planes") +
                " need from, to and step");
  }
  const std::string p = "breakthrough.";
  checkKeys(*table, p, {"from", "to", "step"});
  // `to` must be at least `from`. Because this bound comes from another value, it is checked now
  // but not stored with `to`.
  const double from = requiredInstant(*table, p, "from", atLeast(0));
  requiredInstant(*table, p, "to", atLeastValue(from));
  required(*table, p, "step", Quantity::Time, above(0));
  job_.breakthrough = true;
}

void TomlReader::readDistribution(const toml::table& root, double thickness) {
  const toml::table* table = subtable(root, "", "distribution");
  if (!table) return;
  const std::string p = "distribution.";
  checkKeys(*table, p, {"times", "x", "y", "z"});
  const toml::node* node = table->get("times");
  if (!node) fail(lineOf(*table), "distribution.times is missing");
  const toml::array* times = node->as_array();
  if (!times) fail(lineOf(*node), "distribution.times must be an array of times");
  const int count = static_cast<int>(times->size());
  // Between 1 and MAXSITETIMES times are allowed. More than MAXTIMES marks the job beyondPrograms.
  if (count < 1 || count > MAXSITETIMES) {
    fail(lineOf(*node),
         "distribution.times has " + std::to_string(count) + " times, must have 1 to " + std::to_string(MAXSITETIMES));
  }
  if (count > MAXTIMES) job_.beyondPrograms = true;
  for (int k = 1; k <= count; ++k) {
    // Each time may be a model time or a date, must be at least 0, and is recorded as
    // "distribution.times[k]".
    instant(*times->get(k - 1), "distribution.times[" + std::to_string(k) + "]", atLeast(0));
  }
  job_.times = count;
  const double huge = HUGE_VAL;
  // x starts at 0 or more with no upper bound, y has no bounds, and z lies within [0,
  // aquifer.thickness].
  const long long nx = readAxis(*table, "x", 0, huge, "", MAXNX);
  const long long ny = readAxis(*table, "y", -huge, huge, "", MAXNY);
  const long long nodes = nx * ny * readAxis(*table, "z", 0, thickness, "aquifer.thickness", MAXNZ);
  // The total is nodes times count. Example: 100 × 50 × 10 nodes at 4 times are 200000 values,
  // which are compared against MAXSITEGRIDVALUES.
  if (nodes * count > MAXSITEGRIDVALUES) {
    fail(lineOf(*table), "distribution: " + std::to_string(nodes) + " nodes at " + std::to_string(count) +
                             " times are " + std::to_string(nodes * count) + " values, more than the " +
                             std::to_string(MAXSITEGRIDVALUES) + " a job evaluated in memory holds");
  }
  job_.distribution = true;
}

// { from, to, step }: from <= to within [lowest, highest], at most
// MAXSITEAXISNODES nodes, counted as the programs count them; more than a
// program's `programNodes` make the job one evaluated in memory. The count.
long long TomlReader::readAxis(const toml::table& parent, const char* name, double lowest, double highest,
                               const std::string& note, int programNodes) {
  const int maxNodes = MAXSITEAXISNODES;
  const std::string p = std::string("distribution.") + name + ".";
  const toml::table* axis = subtable(parent, "distribution.", name);
  if (!axis) fail(lineOf(parent), "distribution." + std::string(name) + " is missing");
  checkKeys(*axis, p, {"from", "to", "step"});
  // An infinite lowest means no lower bound on from.
  const Range low = std::isinf(lowest) ? anyValue() : atLeast(lowest);
  const double from = required(*axis, p, "from", Quantity::Length, low);
  // `to` must be at least `from` (fromOther, so not stored with the value). A finite highest adds
  // an inclusive upper bound, with the note as its reason.
  Range high = atLeastValue(from);
  if (!std::isinf(highest)) high.high = Range::Inclusive, high.hi = highest, high.highNote = note;
  const double to = required(*axis, p, "to", Quantity::Length, high);
  const double step = required(*axis, p, "step", Quantity::Length, above(0));
  // The node count is (to - from) / step rounded to nearest, plus 1, computed in long double.
  // Example: from 0, to 95, step 10 gives q = 10.0 and 11 nodes. from 0, to 94, step 10 gives q =
  // 9.9 and 10 nodes.
  const long double q = (static_cast<long double>(to) - from) * (1.0L / step) + 0.5L;
  // The limit is compared while q is still long double, so a very large q fails here before any
  // cast to long long.
  if (q + 1 > maxNodes) {
    // Counted as the programs count them; a count beyond 10^15 only said to be so.
    const std::string nodes = q < 1e15L ? std::to_string(static_cast<long long>(q) + 1) : "more than 1e+15";
    fail(lineOf(*axis), "distribution." + std::string(name) + " has " + nodes + " nodes, must have at most " +
                            std::to_string(maxNodes));
  }
  const long long count = static_cast<long long>(q) + 1;
  // More than the program's own node limit is accepted but marks the job beyondPrograms.
  if (count > programNodes) job_.beyondPrograms = true;
  return count;
}

void TomlReader::readSite(const toml::table& root) {
  // [site] is optional. Without it job_.site is left untouched.
  if (const toml::table* table = subtable(root, "", "site")) job_.site = site(*table);
}

// Shared by a job's [site] and readSiteFile, so both produce the same messages for the same
// mistakes.
SitePlacement TomlReader::site(const toml::table& site) const {
  checkKeys(site, "site.", {"easting", "northing", "azimuth", "epsg", "base_elevation"});
  SitePlacement placement;
  // Where the source lies and where the flow goes have no sensible default:
  // a [site] states all three, in a job as in a site file.
  auto plain = [&](const char* name, bool needed) {
    const toml::node* node = site.get(name);
    if (!node && needed)
      fail(lineOf(site),
           std::string("site.") + name +
               " is missing: [site] places the source centre (easting, northing) and the flow direction (azimuth)");
    // Read through number() as Quantity::Pure, so a bare number is taken as is in the job's length
    // unit. base_elevation defaults to 0 when absent.
    return node ? number(*node, std::string("site.") + name, Quantity::Pure) : 0.0;
  };
  placement.easting = plain("easting", true);
  placement.northing = plain("northing", true);
  placement.azimuth = plain("azimuth", true);
  placement.baseElevation = plain("base_elevation", false);
  const long long epsg = integer(site, "site.epsg", "epsg", 0);
  // An absent epsg leaves 0. An epsg that is given must lie in 1 to 999999, so the later int cast
  // cannot narrow it.
  if (site.get("epsg") && (epsg <= 0 || epsg > 999999))
    fail(lineOf(*site.get("epsg")), "site.epsg = " + std::to_string(epsg) + " must be an EPSG code (1 to 999999)");
  placement.epsg = static_cast<int>(epsg);
  return placement;
}

const toml::array& TomlReader::tables(const toml::table& root, const char* name) const {
  const toml::node* node = root.get(name);
  // Callers check first that the key exists, so node is not null. An empty array is refused like
  // any value that is not an array of tables.
  const toml::array* list = node->as_array();
  if (!list || !list->is_array_of_tables() || list->empty()) {
    fail(lineOf(*node), std::string(name) + " must be written as [[" + name + "]] tables");
  }
  return *list;
}

std::string TomlReader::text(const toml::table& table, const std::string& prefix, const char* name, bool needed) const {
  const toml::node* node = table.get(name);
  if (!node) {
    // A required text that is missing is reported at its table's line. An optional one that is
    // missing gives "".
    if (needed) fail(lineOf(table), prefix + name + " is missing");
    return "";
  }
  if (!node->is_string()) fail(lineOf(*node), prefix + name + " must be a text");
  return node->as_string()->get();
}

// [[species]]: name, half_life or decay, parent with yield, retardation, standard.
void TomlReader::readSpecies(const toml::table& root) {
  if (!root.get("species")) return;
  const toml::array& list = tables(root, "species");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const toml::table& entry = *list.get(i)->as_table();
    const std::string p = "species[" + std::to_string(i + 1) + "].";
    checkKeys(entry, p, {"name", "half_life", "decay", "parent", "yield", "retardation", "standard"});
    JobDefinition::Impl::SiteSpecies species;
    species.name = text(entry, p, "name", true);
    // The name node exists here because text() with needed set has already failed on a missing
    // name.
    const int line = lineOf(*entry.get("name"));
    // A name is refused if it is empty or contains a blank, tab, slash, dot, quote or bracket,
    // because it becomes part of keys such as "sources[1].history.NAME".
    if (species.name.empty() || species.name.find_first_of(" \t/.\"'[]") != std::string::npos) {
      fail(line, p + "name = " + written(*entry.get("name")) +
                     " must be a name without blank, slash, dot, quote or bracket (it names keys and variables)");
    }
    // Names are compared only with the species read so far, so the second of two equal names fails
    // and points at the first.
    for (std::size_t k = 0; k < job_.species.size(); ++k) {
      if (job_.species[k].name == species.name) {
        fail(line,
             p + "name = " + written(*entry.get("name")) + " is the name of species[" + std::to_string(k + 1) + "]");
      }
    }
    exclusive(entry, p, "half_life", "decay");
    if (!optional(entry, p, "half_life", Quantity::Time, above(0))) {
      withDefault(entry, p, "decay", Quantity::Rate, atLeast(0), 0);
    }
    species.parent = text(entry, p, "parent", false);
    // yield is accepted only with a parent, and then defaults to 1.
    if (species.parent.empty()) {
      unused(entry, p, "yield", "it goes with " + p + "parent");
    } else {
      withDefault(entry, p, "yield", Quantity::Pure, atLeast(0), 1);
    }
    // These two flags record only whether the key was given. The values themselves are recorded by
    // take under the species' keys.
    species.retardation = optional(entry, p, "retardation", Quantity::Pure, atLeast(1)).has_value();
    species.standard = optional(entry, p, "standard", Quantity::Concentration, above(0)).has_value();
    job_.species.push_back(std::move(species));
  }
  // A second pass, so a species may name a parent that is listed after it.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& parent = job_.species[i].parent;
    const bool known =
        std::any_of(job_.species.begin(), job_.species.end(), [&](const auto& s) { return s.name == parent; });
    if (!parent.empty() && !known) {
      const toml::node& node = *list.get(i)->as_table()->get("parent");
      fail(lineOf(node),
           "species[" + std::to_string(i + 1) + "].parent = " + written(node) + " is not a species of the job");
    }
  }
}

// The patch of [source] or of a [[sources]] entry (prefix `p`).
void TomlReader::readPatch(const toml::table& source, const std::string& p, double thickness) {
  // width is above 0, bottom is at least 0, and top lies in [0, thickness].
  required(source, p, "width", Quantity::Length, above(0));
  const double bottom = required(source, p, "bottom", Quantity::Length, atLeast(0));
  const double top = required(source, p, "top", Quantity::Length, between(0, thickness, "aquifer.thickness"));
  // bottom must be strictly below top, so equal values fail. Example: bottom 2 and top 2 are
  // refused, naming top's value.
  if (!(bottom < top)) {
    fail(lineOf(*source.get("bottom")), p + "bottom = " + written(*source.get("bottom")) + " must be < " +
                                            tooling::messageNumber(top) + " (" + p + "top)");
  }
}

// [[sources]]: each a patch of its own at (x, y) with [source]'s keys.
void TomlReader::readSources(const toml::table& root, double thickness) {
  const toml::array& list = tables(root, "sources");
  const int program = job_.program;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const toml::table& source = *list.get(i)->as_table();
    const std::string p = "sources[" + std::to_string(i + 1) + "].";
    checkKeys(source, p,
              {"name", "x", "y", "width", "bottom", "top", "concentration", "history", "half_life", "decay", "factor"});
    // A source name may be absent, and is then recorded as "".
    job_.sourceNames.push_back(text(source, p, "name", false));
    // x defaults to 0 and must be at least 0. y defaults to 0 and may be any value.
    withDefault(source, p, "x", Quantity::Length, atLeast(0), 0);
    withDefault(source, p, "y", Quantity::Length, anyValue(), 0);
    readPatch(source, p, thickness);
    readSourceLevels(source, p);
    if (program == 2) {
      exclusive(source, p, "half_life", "decay");
      std::optional<double> halfLife = optional(source, p, "half_life", Quantity::Time, above(0));
      // A half-life gives a rate of ln 2 / half_life. Example: a half_life of 10 gives about
      // 0.0693 per time unit.
      const double rate =
          halfLife ? std::numbers::ln2 / *halfLife : withDefault(source, p, "decay", Quantity::Rate, anyValue(), 0);
      // Every source must decay at the rate of sources[1], compared exactly. The error is reported
      // at the key that gave the rate, or at the table when the default 0 was used.
      if (i > 0 && rate != job_.sourceDecay) {
        const toml::node* node = source.get(halfLife ? "half_life" : "decay");
        fail(node ? lineOf(*node) : lineOf(source),
             p + (halfLife ? "half_life" : "decay") + " gives a source decay of " + tooling::messageNumber(rate) +
                 ", sources[1]'s is " + tooling::messageNumber(job_.sourceDecay) + ": the sources decay at one rate");
      }
      // The rate is kept in job_.sourceDecay. On the half_life path no decay key is recorded.
      job_.sourceDecay = rate;
    } else {
      for (const char* name : {"half_life", "decay"}) unused(source, p, name, "only program 2 has a decaying source");
    }
    withDefault(source, p, "factor", Quantity::Pure, above(0), 1);
  }
  // job_.history stays 0 only if no readLevelHistory ran. That can happen only with several
  // species, where every source left out every species.
  if (program >= 3 && job_.history == 0) {
    fail(lineOf(list), "sources: no source has a history of any species (programs 3 and 4 take history)");
  }
}

// concentration (programs 1, 2) or history (3, 4): one species a value or a
// history; several a table by species name, a species left out at 0.
void TomlReader::readSourceLevels(const toml::table& source, const std::string& p) {
  // Programs 3 and 4 take histories and refuse concentration. Programs 1 and 2 take concentration
  // and refuse history.
  const bool history = job_.program >= 3;
  const char* given = history ? "history" : "concentration";
  unused(source, p, history ? "concentration" : "history",
         history ? "programs 3 and 4 take " + p + "history" : "programs 1 and 2 take " + p + "concentration");
  const toml::node* node = source.get(given);
  const bool several = job_.species.size() > 1;
  // The key is required with one species and with several alike.
  if (!node) fail(lineOf(source), p + given + " is missing");
  if (!several) {
    if (history) {
      readLevelHistory(*node, p + "history");
    } else {
      take(*node, p + "concentration", Quantity::Concentration, above(0));
    }
    return;
  }
  const toml::table* table = node->as_table();
  if (!table) {
    fail(lineOf(*node), p + given + " must be a table by species: { " + job_.species[0].name + " = ... }");
  }
  std::vector<std::string_view> names;
  for (const auto& species : job_.species) names.push_back(species.name);
  // The table's keys must be species names, so a misspelled name gets the nearest species as a
  // suggestion.
  checkKeys(*table, p + given + ".", names);
  for (const auto& species : job_.species) {
    const std::string key = p + given + "." + species.name;
    if (const toml::node* level = table->get(species.name)) {
      if (history) {
        readLevelHistory(*level, key);
      } else {
        take(*level, key, Quantity::Concentration, atLeast(0));
      }
    } else if (!history) {
      job_.add(key, 0, Quantity::Concentration, 0, atLeast(0));
    }
  }
}

// screen = { bottom, top }: the well's screened interval.
void TomlReader::readScreen(const toml::table& well, const std::string& p, double thickness) {
  // The caller has already seen the screen key, so `screen` is not null unless subtable failed on
  // a key that is not a table.
  const toml::table* screen = subtable(well, p, "screen");
  const std::string s = p + "screen.";
  checkKeys(*screen, s, {"bottom", "top"});
  const double bottom = required(*screen, s, "bottom", Quantity::Length, atLeast(0));
  const double top = required(*screen, s, "top", Quantity::Length, between(0, thickness, "aquifer.thickness"));
  if (!(bottom < top)) {
    fail(lineOf(*screen->get("bottom")), s + "bottom = " + written(*screen->get("bottom")) + " must be < " +
                                             tooling::messageNumber(top) + " (" + s + "top)");
  }
}

// [[control_planes]]: name, x, y = { from, to }, z = { from, to }.
void TomlReader::readPlanes(const toml::table& root, double thickness) {
  // read() sets planes_ from the presence of control_planes, so tables() is called only when the
  // key exists.
  if (!planes_) return;
  const toml::array& list = tables(root, "control_planes");
  for (std::size_t k = 0; k < list.size(); ++k) {
    const toml::table& plane = *list.get(k)->as_table();
    const std::string p = "control_planes[" + std::to_string(k + 1) + "].";
    checkKeys(plane, p, {"name", "x", "y", "z"});
    JobDefinition::Impl::SitePlaneParts parts;
    parts.name = text(plane, p, "name", false);
    // An unnamed plane is named by its 1-based position.
    if (parts.name.empty()) parts.name = std::to_string(k + 1);
    required(plane, p, "x", Quantity::Length, atLeast(0));
    // y and z are optional. siteJob's sitePlanes reads an absent y as unbounded and an absent z as
    // 0 to the thickness.
    parts.y = plane.get("y") != nullptr;
    parts.z = plane.get("z") != nullptr;
    if (parts.y) readPlaneAxis(plane, p, "y", -HUGE_VAL, HUGE_VAL);
    if (parts.z) readPlaneAxis(plane, p, "z", 0, thickness);
    job_.planes.push_back(std::move(parts));
  }
}

void TomlReader::readPlaneAxis(const toml::table& plane, const std::string& p, const char* name, double lowest,
                               double highest) {
  const toml::table* axis = subtable(plane, p, name);
  const std::string a = p + name + ".";
  checkKeys(*axis, a, {"from", "to"});
  const double from = required(*axis, a, "from", Quantity::Length, std::isinf(lowest) ? anyValue() : atLeast(lowest));
  // Strict, so `to` must be greater than `from`, unlike readAxis, which accepts to equal to from.
  // fromOther keeps the bound from being stored with the value.
  Range high{Range::Strict, from, Range::None, 0, "", true};
  if (!std::isinf(highest)) high.high = Range::Inclusive, high.hi = highest, high.highNote = "aquifer.thickness";
  required(*axis, a, "to", Quantity::Length, high);
}

void TomlReader::read(const toml::table& root) {
  checkKeys(root, "",
            {"title", "program", "units", "aquifer", "source", "numerics", "wells", "breakthrough", "distribution",
             "site", "species", "sources", "control_planes", "time"});
  if (const toml::node* title = root.get("title")) {
    if (!title->is_string()) fail(lineOf(*title), "title must be a text");
    job_.title = title->as_string()->get();
    // The title must fit on one line: CR, LF and byte 26 are refused.
    if (job_.title.find_first_of("\r\n\x1a") != std::string::npos) {
      fail(lineOf(*title), "title must be one line, without a line end or a byte 26 (Ctrl-Z)");
    }
    // The programs' title is 80 columns of bytes; a character beyond ASCII takes two to four.
    if (job_.title.size() > TITLEWIDTH) {
      fail(lineOf(*title), "title holds " + std::to_string(job_.title.size()) + " bytes, more than the " +
                               std::to_string(TITLEWIDTH) +
                               " of the programs' title (a character beyond ASCII takes 2 to 4)");
    }
  }
  // program must be given and must be a whole number from 1 to 4. Source reading depends on it.
  if (!root.get("program")) fail(0, "program is missing (1 constant, 2 decaying, 3 measured points, 4 given steps)");
  const long long program = integer(root, "program", "program", 0);
  if (program < 1 || program > 4) {
    fail(lineOf(*root.get("program")), "program = " + std::to_string(program) + " must be 1, 2, 3 or 4");
  }
  job_.program = static_cast<int>(program);
  // The order matters. Units come before any value, time before any instant, and planes_ before
  // readAquifer. Species come before the aquifer and sources, the aquifer before its thickness is
  // used, and wells before breakthrough.
  readUnits(root);
  readTime(root);
  planes_ = root.get("control_planes") != nullptr;
  readSpecies(root);
  readAquifer(root);
  const double thickness = job_.get("aquifer.thickness");
  readSource(root, thickness);
  readNumerics(root);
  readWells(root, thickness);
  readBreakthrough(root);
  readDistribution(root, thickness);
  readPlanes(root, thickness);
  readSite(root);
}

// "; a decimal comma? write 0.3" when line `line` of `text` sets a key to a
// number with a decimal comma (TOML reads "porosity = 0,3" as no value at all).
std::string commaHint(std::string_view text, int line) {
  // Moves forward line - 1 lines to reach the reported line, which is counted from 1. A text that
  // ends early leaves an empty view.
  for (int n = 1; n < line && !text.empty(); ++n) {
    const std::size_t end = text.find('\n');
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return "";
  std::string_view value = text.substr(equals + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  // The value runs up to a blank, tab, CR or '#'. Example: "porosity = 0,3 # x" gives "0,3", so
  // the hint is "; a decimal comma? write 0.3".
  value = value.substr(0, value.find_first_of(" \t\r#"));
  const std::string fixed = decimalComma(value);
  return fixed.empty() ? "" : "; a decimal comma? write " + fixed;
}

}  // namespace

JobDefinition JobDefinition::fromToml(const std::filesystem::path& path) {
  std::string text;
  try {
    text = tooling::readRegularFile(path, "job file");
  } catch (const tooling::Failure& e) {
    // A read failure is thrown again as a JobFileError with the same status and printable text.
    throw JobFileError(e.status(), tooling::printable(e.what(), std::string::npos));
  }
  return fromTomlText(text, path);
}

JobDefinition JobDefinition::fromTomlText(std::string_view text, const std::filesystem::path& shownAs) {
  auto impl = std::make_shared<Impl>();
  impl->fileName = shownAs.string();
  impl->fromToml = true;
  // The size is checked before any parsing. Lists are checked on the raw text before toml::parse
  // runs.
  if (text.size() > tooling::MAXINPUTBYTES) {
    jobFileError(impl->fileName, 0, "holds more than the 64 MiB a job file may hold");
  }
  checkListLengths(text, impl->fileName);
  toml::table root;
  try {
    root = toml::parse(text, impl->fileName);
  } catch (const toml::parse_error& e) {
    const int line = static_cast<int>(e.source().begin.line);
    // The parser's description is extended with the decimal-comma hint when the failing line has
    // one.
    jobFileError(impl->fileName, line, std::string(e.description()) + commaHint(text, line));
  }
  // The temporary reader holds references to impl->fileName and *impl, and both outlive the full
  // expression.
  TomlReader(impl->fileName, *impl).read(root);
  JobDefinition definition;
  definition.impl_ = std::move(impl);
  return definition;
}

SitePlacement readSiteFile(const std::filesystem::path& path) {
  // Read as every file of the command is: a regular file only, bounded; its
  // failure (2 missing or no file, 1 too large, 4 unreadable) goes on as it is.
  const std::string text = tooling::readRegularFile(path, "site file");
  const std::string file = path.string();
  toml::table root;
  try {
    root = toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    jobFileError(file, static_cast<int>(e.source().begin.line), std::string(e.description()));
  }
  // A site file's plain values have no unit; the job's units are not known here.
  JobDefinition::Impl values;
  // number() converts texts through job_.unitSystem, so one must exist. It is built with the units
  // m, d and mg/L.
  values.unitSystem.emplace("m", "d", "mg/L");
  TomlReader reader(file, values);
  const toml::node* site = root.get("site");
  if (site == nullptr) jobFileError(file, 0, "no [site] table");
  if (!site->is_table()) jobFileError(file, static_cast<int>(site->source().begin.line), "site must be a table");
  return reader.site(*site->as_table());
}

}  // namespace plumex::jobs
