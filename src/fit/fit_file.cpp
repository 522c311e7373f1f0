/*
 * Reads a fit file's TOML into a FitFile and refuses anything outside its fixed keys or of the
 * wrong form, with a message that starts with the file's name and the line of the offending value.
 * readFitFile gets the bytes and hands them to readFitFileText. That function checks for a
 * job-file slip, parses, rejects unknown top-level keys, and then fills in order the two required
 * paths, the optional scalars, the [estimate] entries and the [history] table. Quantities are kept
 * as texts here, and numbers are turned into their shortest text, so a later step converts both
 * forms the same way. Paths are taken relative to the fit file's folder.
 */
#include "fit/fit_file.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>

#include "jobs/file_kinds.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::fit {

namespace {

// Only the file name is shown, not its folder, followed by the line where the node begins in the
// source.
std::string at(const FitFile& f, const toml::node& node) {
  return f.path.filename().string() + ":" + std::to_string(node.source().begin.line);
}

// A whole number: an integer, or a float that is one ("1e4"). toml++ converts
// a float to an integer without a check, which beyond their range is undefined.
std::optional<std::int64_t> wholeNumber(const toml::node& node) {
  // A float is refused unless its magnitude is below 2^63, so only in-range floats reach the
  // integer conversion. NaN also fails the comparison and is refused. For example 1e4 gives 10000,
  // while 1e19 gives nullopt.
  if (const auto* f = node.as_floating_point())
    if (!(std::abs(f->get()) < 9223372036854775808.0)) return std::nullopt;
  return node.value<std::int64_t>();
}

// A quantity: a finite number, or a text "5 m/d".
std::string quantityText(const FitFile& f, const toml::node& node, const std::string& key) {
  // A text is returned as written, without checks. A number becomes its shortest text ("5" rather
  // than "5.0"), so both forms go on as texts.
  if (auto s = node.value<std::string>()) return *s;
  if (auto d = node.value<double>()) {
    if (!std::isfinite(*d))
      tooling::refuse(at(f, node) + ": " + key + " = " + tooling::shortestText(*d) + " must be a finite number");
    return tooling::shortestText(*d);
  }
  tooling::refuse(at(f, node) + ": " + key + " must be a number or a quantity text such as \"5 m/d\"");
}

// A missing optional key gives an empty path. A present key must be a non-empty text, which is
// joined to the fit file's folder: "site/a.fit.toml" with job = "SITE.toml" gives
// "site/SITE.toml". By std::filesystem's operator/, an absolute text replaces the folder.
std::filesystem::path pathOf(const FitFile& f, const toml::table& t, const char* key, bool required) {
  const toml::node* node = t.get(key);
  if (node == nullptr) {
    if (required) tooling::refuse(f.path.filename().string() + ": the key \"" + key + "\" is missing");
    return {};
  }
  auto text = node->value<std::string>();
  if (!text || text->empty()) tooling::refuse(at(f, *node) + ": " + key + " must be a file name");
  return f.path.parent_path() / *text;
}

// Unknown fields are refused before missing ones. The three bounds are required and stay texts;
// log is optional and must be a boolean. Nothing here compares the bounds with each other. The
// line is recorded for later messages and for putting the entries back in file order.
EstimateEntry readEstimate(const FitFile& f, const std::string& name, const toml::node& node) {
  EstimateEntry e;
  e.name = name;
  e.line = static_cast<int>(node.source().begin.line);
  const std::string key = "estimate." + tooling::printable(name);
  const toml::table* t = node.as_table();
  if (t == nullptr)
    tooling::refuse(at(f, node) + ": " + key + " must be a table { initial = ..., min = ..., max = ... }");
  for (auto&& [k, v] : *t) {
    const std::string field(k.str());
    if (field != "initial" && field != "min" && field != "max" && field != "log")
      tooling::refuse(at(f, v) + ": " + key + ": unknown field \"" + tooling::printable(field) + "\"");
  }
  for (const char* field : {"initial", "min", "max"})
    if (!t->contains(field)) tooling::refuse(at(f, node) + ": " + key + ": \"" + field + "\" is missing");
  e.initial = quantityText(f, *t->get("initial"), key + ".initial");
  e.min = quantityText(f, *t->get("min"), key + ".min");
  e.max = quantityText(f, *t->get("max"), key + ".max");
  if (const toml::node* log = t->get("log")) {
    auto flag = log->value<bool>();
    if (!flag) tooling::refuse(at(f, *log) + ": " + key + ".log must be true or false");
    e.log = *flag;
  }
  return e;
}

// An absent table gives nullopt. Because of the else-if, starts wins when both starts and spacing
// are given, and spacing is then never read. Each start must be finite, at least 0, and greater
// than the one before, so [0, 365, 365] is refused at the third value.
std::optional<HistoryEntry> readHistory(const FitFile& f, const toml::node* node) {
  if (node == nullptr) return std::nullopt;
  const toml::table* t = node->as_table();
  if (t == nullptr) tooling::refuse(at(f, *node) + ": history must be a table");
  HistoryEntry h;
  h.line = static_cast<int>(node->source().begin.line);
  if (const toml::array* starts = t->get_as<toml::array>("starts")) {
    // The count is checked before any element is read, so an over-long array is refused by its
    // size alone.
    if (starts->size() > static_cast<std::size_t>(MAXSTEPS))
      tooling::refuse(at(f, *starts) + ": history.starts gives " + std::to_string(starts->size()) +
                      " steps, more than the " + std::to_string(MAXSTEPS) + " history steps program 4 holds");
    for (const toml::node& s : *starts) {
      auto v = s.value<double>();
      if (!v || !std::isfinite(*v) || *v < 0)
        tooling::refuse(at(f, s) + ": history.starts must hold finite times >= 0");
      if (!h.starts.empty() && *v <= h.starts.back()) tooling::refuse(at(f, s) + ": history.starts must increase");
      h.starts.push_back(*v);
    }
    if (h.starts.empty()) tooling::refuse(at(f, *node) + ": history.starts is empty");
  } else if (const toml::node* spacing = t->get("spacing")) {
    h.spacing = quantityText(f, *spacing, "history.spacing");
  } else {
    tooling::refuse(at(f, *node) + ": history needs \"starts\" or \"spacing\"");
  }
  if (const toml::node* n = t->get("alternate")) {
    auto v = wholeNumber(*n);
    // alternate is optional, keeps its default of 0 when absent, and must be a whole number from 0
    // to 20.
    if (!v || *v < 0 || *v > 20) tooling::refuse(at(f, *n) + ": history.alternate must be a whole number from 0 to 20");
    h.alternate = static_cast<int>(*v);
  }
  return h;
}

// Each key is optional; a key that is absent leaves the FitFile default declared with the struct.
void readScalars(FitFile& f, const toml::table& t) {
  if (const toml::node* r = t.get("residuals")) {
    auto s = r->value<std::string>();
    if (!s || (*s != "log" && *s != "linear")) tooling::refuse(at(f, *r) + ": residuals must be \"log\" or \"linear\"");
    f.residuals = *s == "log" ? Scale::log : Scale::linear;
  }
  if (const toml::node* n = t.get("log_floor")) {
    auto v = n->value<double>();
    // The test !(v > 0) also refuses NaN, because every comparison with NaN is false.
    if (!v || !(*v > 0) || !std::isfinite(*v)) tooling::refuse(at(f, *n) + ": log_floor must be a finite number > 0");
    f.logFloor = *v;
  }
  if (const toml::node* n = t.get("starts")) {
    auto v = wholeNumber(*n);
    if (!v || *v < 1 || *v > 100000) tooling::refuse(at(f, *n) + ": starts must be a whole number from 1 to 100000");
    f.starts = static_cast<int>(*v);
  }
  if (const toml::node* n = t.get("seed")) {
    auto v = wholeNumber(*n);
    // There is no upper limit, so any non-negative int64 is accepted and then widened to uint64.
    if (!v || *v < 0) tooling::refuse(at(f, *n) + ": seed must be a whole number >= 0");
    f.seed = static_cast<std::uint64_t>(*v);
  }
  if (const toml::node* n = t.get("program")) {
    auto v = wholeNumber(*n);
    if (!v || *v < 1 || *v > 4) tooling::refuse(at(f, *n) + ": program must be 1, 2, 3 or 4");
    f.program = static_cast<int>(*v);
  }
}

}  // namespace

FitFile readFitFile(const std::filesystem::path& path) {
  return readFitFileText(path, tooling::readRegularFile(path, "fit file"));
}

FitFile readFitFileText(const std::filesystem::path& path, std::string_view text) {
  FitFile f;
  f.path = path;
  // The slip check runs on the raw text before parsing, so a file of the wrong kind fails as a
  // usage error rather than as a TOML error.
  if (const auto slip = jobs::jobFileSlip(path, text, "fit")) tooling::usageFailure(*slip);
  toml::table t;
  try {
    t = toml::parse(tooling::withoutByteOrderMark(text), path.string());
  } catch (const toml::parse_error& e) {
    // The parser's description is made printable and cut to 400 characters, so an odd input cannot
    // flood the message.
    tooling::refuse(path.filename().string() + ":" + std::to_string(e.source().begin.line) + ": " +
                    tooling::printable(e.description(), 400));
  }
  static const char* const known[] = {"job",    "program", "observations", "residuals", "log_floor",
                                      "starts", "seed",    "estimate",     "history"};
  // Every top-level key is checked before any value is read, so a misspelt key is reported even
  // when a required key is also missing.
  for (auto&& [k, v] : t)
    if (std::find(std::begin(known), std::end(known), k.str()) == std::end(known))
      tooling::refuse(at(f, v) + ": unknown key \"" + tooling::printable(k.str()) + "\"");
  // Only job and observations are required; every other key falls back to its default.
  f.job = pathOf(f, t, "job", true);
  f.observations = pathOf(f, t, "observations", true);
  readScalars(f, t);
  // The entries are visited in the table's order, and each records its own line for the sort that
  // follows.
  if (const toml::table* e = t.get_as<toml::table>("estimate"))
    for (auto&& [k, v] : *e) f.estimates.push_back(readEstimate(f, std::string(k.str()), v));
  // Tables are kept in key order: restore the file's.
  std::stable_sort(f.estimates.begin(), f.estimates.end(),
                   [](const EstimateEntry& a, const EstimateEntry& b) { return a.line < b.line; });
  f.history = readHistory(f, t.get("history"));
  return f;
}

}  // namespace plumex::fit
