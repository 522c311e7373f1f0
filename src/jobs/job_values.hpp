// JobDefinition::Impl: the values of a job by key, in file order, with what is needed
// to derive the programs' values from them. Shared by the TOML reader, the input
// file reader and JobDefinition itself; not part of the interface.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jobs/job_definition.hpp"
#include "jobs/units.hpp"
#include "plumex/problem_data.hpp"
#include "tooling/text.hpp"

namespace plumex::jobs {

// An allowed range: an optional lower and upper bound, each strict or not, and
// a note naming where a bound comes from ("aquifer.thickness"). `fromOther`
// marks a bound taken from another value of the job.
struct Range {
  enum Kind { None, Inclusive, Strict };
  Kind low = None;
  double lo = 0;
  Kind high = None;
  double hi = 0;
  std::string highNote;
  bool fromOther = false;

  bool contains(double v) const {
    if (low == Inclusive && !(v >= lo)) return false;
    if (low == Strict && !(v > lo)) return false;
    if (high == Inclusive && !(v <= hi)) return false;
    if (high == Strict && !(v < hi)) return false;
    return true;
  }
  std::string text() const {
    std::string t;
    if (low != None) t = (low == Strict ? "> " : ">= ") + tooling::messageNumber(lo);
    if (high != None) {
      if (!t.empty()) t += " and ";
      t += (high == Strict ? "< " : "<= ") + tooling::messageNumber(hi);
      if (!highNote.empty()) t += " (" + highNote + ")";
    }
    return t;
  }
};

struct JobDefinition::Impl {
  struct Entry {
    std::string key;
    double value = 0;  // in the job's units
    Quantity quantity = Quantity::Pure;
    int line = 0;       // line of the TOML file; 0 for a default
    Range range;        // what the job file allows, bounds of its own only
    std::string typed;  // as typed, when in a unit other than the job's ("8 m/d" in a job in m/yr); else empty
  };

  std::string fileName;  // for messages
  bool fromToml = false;
  int program = 1;
  std::string title;
  JobUnits units;
  std::optional<JobUnitSystem> unitSystem;  // TOML jobs only
  std::optional<SitePlacement> site;
  std::vector<std::string> wellNames;
  std::vector<Entry> entries;
  // Looked up by string_view without making a string: deriving a job again
  // allocates nothing once it has its shape.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index;

  // Counts of the lists (TOML jobs); an input file's are those of `input`.
  int wells = 0, history = 0, times = 0;
  bool breakthrough = false, distribution = false;
  // [time] origin as written ("1995-01-01"), empty without one, and its day.
  std::string timeOrigin;
  double originDays = 0;
  // A site job's parts (TOML jobs; jobs/site_job.cpp): values by key as the
  // rest ("species[2].decay", "sources[1].concentration.PCE",
  // "wells[3].screen.top", "control_planes[1].y.from"), the names here.
  struct SiteSpecies {
    std::string name, parent;
    bool retardation = false, standard = false;  // keys given
  };
  struct SitePlaneParts {
    std::string name;
    bool y = false, z = false;  // windows given; else the whole width, thickness
  };
  std::vector<SiteSpecies> species;
  std::vector<std::string> sourceNames;  // [[sources]] entries
  std::vector<bool> screened;            // per well
  std::vector<SitePlaneParts> planes;
  std::string firstHistory;  // key of the first history read ("source.history")
  double sourceDecay = 0;    // program 2: the rate of [[sources]]
  ProblemData input;         // an input file's values as read

  // The source is [source] of one species, as the programs have it.
  bool plainSource() const { return sourceNames.empty() && species.size() <= 1; }
  // aquifer.decay_applies_to = "dissolved": the rates act on the dissolved
  // phase only, and the solution's rate is lambda / R.
  bool decayDissolvedOnly = false;
  bool beyondPrograms = false;  // more wells, times or nodes than a program holds
  bool siteJob() const {
    return beyondPrograms || !species.empty() || !sourceNames.empty() || !planes.empty() ||
           std::find(screened.begin(), screened.end(), true) != screened.end();
  }

  void add(std::string key, double value, Quantity quantity, int line, Range range = {}, std::string typed = {}) {
    index.emplace(key, entries.size());
    entries.push_back({std::move(key), value, quantity, line, std::move(range), std::move(typed)});
  }
  const Entry* find(std::string_view key) const {
    auto it = index.find(key);
    return it == index.end() ? nullptr : &entries[it->second];
  }
  bool has(std::string_view key) const { return find(key) != nullptr; }
  double get(std::string_view key) const { return find(key)->value; }
};

/// "FILE:LINE: message" (or "FILE: message" for line 0), thrown as JobFileError.
[[noreturn]] void jobFileError(const std::string& file, int line, const std::string& message);

/// The programs' input file read as program `program` would, behind the one
/// function that chooses the reader.
ProblemData readInputValues(const std::filesystem::path& path, int program);

/// Calls `field(key, value)` (value a double& or, for NGAUSS and NTERMS, an
/// std::int32_t&) for every value of an input file of `program` that
/// a user may set, in file order, with the programs' names ("V", "XOBS(2)").
template <class Field>
void forEachInputField(ProblemData& p, int program, Field&& field) {
  for (auto [name, value] : {std::pair{"V", &p.V},
                             {"ALPHAL", &p.ALPHAL},
                             {"ALPHATH", &p.ALPHATH},
                             {"ALPHATV", &p.ALPHATV},
                             {"DSTAR", &p.DSTAR},
                             {"THICK", &p.THICK},
                             {"DECAY", &p.DECAY},
                             {"RETARD", &p.RETARD}}) {
    field(name, *value);
  }
  field("NGAUSS", p.NGAUSS);
  field("NTERMS", p.NTERMS);
  for (auto [name, value] : {std::pair{"WIDTH", &p.WIDTH}, {"Z1", &p.Z1}, {"Z2", &p.Z2}}) field(name, *value);
  if (program <= 2) field("CO", p.CO);
  if (program == 2) field("SRCDECAY", p.SRCDECAY);
  // "XOBS(12)" written into a buffer: no allocation per key.
  char buffer[32];
  auto at = [&buffer](const char* name, std::size_t i) {
    const std::size_t n = std::strlen(name);
    std::memcpy(buffer, name, n);
    buffer[n] = '(';
    char* end = std::to_chars(buffer + n + 1, buffer + sizeof buffer - 1, i + 1).ptr;
    *end++ = ')';
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
  };
  if (program >= 3) {
    for (std::size_t i = 0; i < p.HTIME.size(); ++i) {
      field(at("HTIME", i), p.HTIME[i]);
      field(at("HCONC", i), p.HCONC[i]);
    }
  }
  for (std::size_t j = 0; j < p.XOBS.size(); ++j) {
    field(at("XOBS", j), p.XOBS[j]);
    field(at("YOBS", j), p.YOBS[j]);
    field(at("ZOBS", j), p.ZOBS[j]);
  }
  if (p.NOBS > 0) {
    for (auto [name, value] : {std::pair{"tMIN", &p.tMIN}, {"tMAX", &p.tMAX}, {"DELt", &p.DELt}}) field(name, *value);
  }
  for (std::size_t k = 0; k < p.TIMES.size(); ++k) field(at("TIMES", k), p.TIMES[k]);
  if (p.NTIMES > 0) {
    for (auto [name, value] : {std::pair{"XMIN", &p.XMIN},
                               {"XMAX", &p.XMAX},
                               {"DX", &p.DX},
                               {"YMIN", &p.YMIN},
                               {"YMAX", &p.YMAX},
                               {"DY", &p.DY},
                               {"ZMIN", &p.ZMIN},
                               {"ZMAX", &p.ZMAX},
                               {"DZ", &p.DZ}}) {
      field(name, *value);
    }
  }
}

}  // namespace plumex::jobs
