// JobDefinition: values by key, and the programs' values derived from them.
#include "jobs/job_definition.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

#include "jobs/job_values.hpp"
#include "plumex/limits.hpp"
#include "tooling/text.hpp"

namespace plumex::jobs {
namespace {

// "5 m/d" or "0.3" for an explanation.
std::string withUnit(double v, const std::string& unit) {
  return unit.empty() ? tooling::shortestText(v) : tooling::shortestText(v) + " " + unit;
}

// The derivations of a TOML job, each computed once in one place so that the
// job and its explanation cannot disagree.
class Derivation {
 public:
  Derivation(const JobDefinition::Impl& job, std::vector<DerivedValue>* explain) : job_(job), explain_(explain) {}

  bool has(std::string_view key) const { return job_.has(key); }
  double get(std::string_view key) const { return job_.get(key); }

  // V = K i / n
  double velocity() const {
    if (has("aquifer.velocity")) return get("aquifer.velocity");
    const double K = get("aquifer.hydraulic_conductivity"), i = get("aquifer.gradient"), n = get("aquifer.porosity");
    const double V = K * i / n;
    if (explain_) {
      note("V", V, Quantity::Velocity, "V = K i / n",
           "K = " + input("aquifer.hydraulic_conductivity", K, Quantity::Velocity) +
               ", i = " + tooling::shortestText(i) + ", n = " + tooling::shortestText(n));
    }
    return V;
  }

  // R = 1 + rho_b Kd / n, with Kd = Koc foc when Koc is given.
  double retardation() const {
    if (has("aquifer.retardation")) return get("aquifer.retardation");
    double Kd = 0;
    if (has("aquifer.kd")) {
      Kd = get("aquifer.kd");
    } else {
      const double Koc = get("aquifer.koc"), foc = get("aquifer.foc");
      Kd = Koc * foc;
      if (explain_) {
        note("Kd", Kd, Quantity::Partition, "Kd = Koc foc",
             "Koc = " + input("aquifer.koc", Koc, Quantity::Partition) + ", foc = " + tooling::shortestText(foc));
      }
    }
    const double rho = get("aquifer.bulk_density"), n = get("aquifer.porosity");
    const double R = 1 + rho * Kd / n;
    if (explain_) {
      note("RETARD", R, Quantity::Pure, "R = 1 + rho_b Kd / n",
           "rho_b = " + input("aquifer.bulk_density", rho, Quantity::Density) +
               ", Kd = " + value(Kd, Quantity::Partition) + ", n = " + tooling::shortestText(n));
    }
    return R;
  }

  // lambda = ln 2 / half-life, of "aquifer" or "source".
  double decay(bool source, const char* name) const {
    const char* rate = source ? "source.decay" : "aquifer.decay";
    if (has(rate)) return get(rate);
    const double halfLife = get(source ? "source.half_life" : "aquifer.half_life");
    const double lambda = std::numbers::ln2 / halfLife;
    if (explain_) {
      note(name, lambda, Quantity::Rate, "lambda = ln 2 / half-life",
           "half-life = " + input(source ? "source.half_life" : "aquifer.half_life", halfLife, Quantity::Time));
    }
    return lambda;
  }

  // The rate the solution takes: lambda itself when decay acts on the
  // dissolved and the sorbed phase (the default), lambda / R when it acts on
  // the dissolved phase only (R dC/dt = ... - lambda C, divided by R).
  double solutionRate(double lambda, double R, const char* name) const {
    if (!job_.decayDissolvedOnly) return lambda;
    const double rate = lambda / R;
    note(name, rate, Quantity::Rate, "DECAY = lambda / R (decay of the dissolved phase only)",
         "lambda = " + value(lambda, Quantity::Rate) + ", R = " + tooling::shortestText(R));
    return rate;
  }

  // A source concentration scaled by source.factor (named once in the
  // explanation: "CO" or "HCONC").
  double scaled(double concentration, const char* name) const {
    const double factor = get("source.factor");
    if (factor == 1) return concentration;
    const double c = concentration * factor;
    if (explain_ && (std::string_view(name) != "HCONC" || !notedHistory_)) {
      notedHistory_ = notedHistory_ || std::string_view(name) == "HCONC";
      note(name, c, Quantity::Concentration, "C = concentration x source.factor",
           "concentration = " + value(concentration, Quantity::Concentration) +
               ", source.factor = " + tooling::shortestText(factor));
    }
    return c;
  }

 private:
  std::string value(double v, Quantity q) const { return withUnit(v, unitText(q)); }
  // A value read from `key`, after what was typed when that was in another unit: "8 m/d = 2922 m/yr".
  std::string input(std::string_view key, double v, Quantity q) const {
    const JobDefinition::Impl::Entry* e = job_.find(key);
    return (e && !e->typed.empty() ? e->typed + " = " : std::string()) + value(v, q);
  }
  std::string unitText(Quantity q) const { return job_.unitSystem ? job_.unitSystem->unitText(q) : ""; }
  void note(const char* name, double v, Quantity q, const char* formula, std::string inputs) const {
    if (explain_) explain_->push_back({name, v, unitText(q), formula, std::move(inputs)});
  }

  const JobDefinition::Impl& job_;
  std::vector<DerivedValue>* explain_;
  mutable bool notedHistory_ = false;
};

// The title in the programs' 80 characters, written into the string there.
void padTitle(const std::string& title, std::string& t) {
  t.assign(title, 0, TITLEWIDTH);
  t.resize(TITLEWIDTH, ' ');
}

// "wells[12].x" written into a buffer of its own: no allocation per key. The
// lists and fields are the reader's own names, 44 characters at the most.
class IndexedKey {
 public:
  std::string_view operator()(std::string_view list, int i, std::string_view field) {
    char* at = std::copy(list.begin(), list.end(), buffer_);
    *at++ = '[';
    at = std::to_chars(at, std::end(buffer_), i).ptr;
    *at++ = ']';
    at = std::copy(field.begin(), field.end(), at);
    return {buffer_, static_cast<std::size_t>(at - buffer_)};
  }

 private:
  char buffer_[64];
};

void deriveSourceAndOutputs(const JobDefinition::Impl& job, const Derivation& d, ProblemData& p) {
  IndexedKey key;
  // What this job does not set is 0, as in a job read afresh, whatever `p` held.
  p.tMIN = p.tMAX = p.DELt = 0;
  p.XMIN = p.XMAX = p.DX = p.YMIN = p.YMAX = p.DY = p.ZMIN = p.ZMAX = p.DZ = 0;
  if (job.plainSource()) {
    p.CO = p.SRCDECAY = 0;
    if (job.program <= 2) p.CO = d.scaled(job.get("source.concentration"), "CO");
    if (job.program == 2) p.SRCDECAY = d.decay(true, "SRCDECAY");
    p.NHIST = job.program >= 3 ? job.history : 0;
    p.HTIME.resize(static_cast<std::size_t>(p.NHIST));
    p.HCONC.resize(static_cast<std::size_t>(p.NHIST));
    for (int i = 1; i <= p.NHIST; ++i) {
      p.HTIME[i - 1] = job.get(key("source.history", i, ".time"));
      p.HCONC[i - 1] = d.scaled(job.get(key("source.history", i, ".concentration")), "HCONC");
    }
  }
  p.NOBS = job.wells;
  p.XOBS.resize(static_cast<std::size_t>(job.wells));
  p.YOBS.resize(static_cast<std::size_t>(job.wells));
  p.ZOBS.resize(static_cast<std::size_t>(job.wells));
  for (int j = 1; j <= job.wells; ++j) {
    p.XOBS[j - 1] = job.get(key("wells", j, ".x"));
    p.YOBS[j - 1] = job.get(key("wells", j, ".y"));
    const bool screened = !job.screened.empty() && job.screened[j - 1];
    p.ZOBS[j - 1] = screened ? job.get(key("wells", j, ".screen.bottom")) : job.get(key("wells", j, ".z"));
  }
  if (job.wells > 0) {
    p.tMIN = job.get("breakthrough.from"), p.tMAX = job.get("breakthrough.to"), p.DELt = job.get("breakthrough.step");
  }
  p.NTIMES = job.times;
  p.TIMES.resize(static_cast<std::size_t>(job.times));
  for (int k = 1; k <= job.times; ++k) p.TIMES[k - 1] = job.get(key("distribution.times", k, ""));
  if (job.times > 0) {
    double* axes[3][3] = {{&p.XMIN, &p.XMAX, &p.DX}, {&p.YMIN, &p.YMAX, &p.DY}, {&p.ZMIN, &p.ZMAX, &p.DZ}};
    static constexpr const char* names[3][3] = {{"distribution.x.from", "distribution.x.to", "distribution.x.step"},
                                                {"distribution.y.from", "distribution.y.to", "distribution.y.step"},
                                                {"distribution.z.from", "distribution.z.to", "distribution.z.step"}};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) *axes[a][b] = job.get(names[a][b]);
    }
  }
}

// A site job's aquifer source: the first source's patch (the site job's own
// sources are read by siteJob), the kind's rate and history times, levels 1.
void deriveSiteSource(const JobDefinition::Impl& job, const Derivation& d, ProblemData& p) {
  const std::string at = job.sourceNames.empty() ? "source." : "sources[1].";
  p.WIDTH = job.get(at + "width");
  p.Z1 = job.get(at + "bottom");
  p.Z2 = job.get(at + "top");
  p.CO = job.program <= 2 ? 1.0 : 0.0;
  p.SRCDECAY = 0;
  if (job.program == 2) p.SRCDECAY = job.sourceNames.empty() ? d.decay(true, "SRCDECAY") : job.sourceDecay;
  p.NHIST = job.program >= 3 ? job.history : 0;
  p.HTIME.resize(static_cast<std::size_t>(p.NHIST));
  p.HCONC.assign(static_cast<std::size_t>(p.NHIST), 1.0);
  for (int i = 1; i <= p.NHIST; ++i) p.HTIME[i - 1] = job.get(job.firstHistory + "[" + std::to_string(i) + "].time");
}

// A TOML job's programs' values, written into `p` (whose lists keep their
// capacity, so that deriving again allocates nothing).
void deriveToml(const JobDefinition::Impl& job, std::vector<DerivedValue>* explain, ProblemData& p) {
  const Derivation d(job, explain);
  padTitle(job.title, p.TITLE);
  p.V = d.velocity();
  p.ALPHAL = job.get("aquifer.dispersivity.longitudinal");
  p.ALPHATH = job.get("aquifer.dispersivity.transverse_horizontal");
  p.ALPHATV = job.get("aquifer.dispersivity.transverse_vertical");
  p.DSTAR = job.get("aquifer.diffusion");
  p.THICK = job.get("aquifer.thickness");
  p.DECAY = d.decay(false, job.decayDissolvedOnly ? "lambda" : "DECAY");
  p.RETARD = d.retardation();
  p.DECAY = d.solutionRate(p.DECAY, p.RETARD, "DECAY");
  p.NGAUSS = static_cast<std::int32_t>(job.get("numerics.ngauss"));
  p.NTERMS = static_cast<std::int32_t>(job.get("numerics.nterms"));
  if (job.plainSource()) {
    p.WIDTH = job.get("source.width");
    p.Z1 = job.get("source.bottom");
    p.Z2 = job.get("source.top");
  } else {
    deriveSiteSource(job, d, p);
  }
  deriveSourceAndOutputs(job, d, p);
}

// An input file's values as read, with the values set by key.
void deriveInput(const JobDefinition::Impl& job, ProblemData& p) {
  p = job.input;  // copy-assigned: the lists keep their capacity
  const double factor = job.get("source.factor");
  forEachInputField(p, job.program, [&](std::string_view key, auto& value) {
    using Field = std::remove_reference_t<decltype(value)>;
    value = static_cast<Field>(job.get(key));
    if constexpr (std::is_floating_point_v<Field>) {  // the concentrations; counts are never scaled
      const bool concentration = key == "CO" || key.starts_with("HCONC(");
      if (concentration && factor != 1) value *= factor;
    }
  });
}

}  // namespace

// The one place the messages of job files are made: values they echo are
// printable already (cut short where they may be long); what else comes from
// outside (a file's name, the TOML parser's description) is made printable
// here, so that a message is one line whatever the file holds.
void jobFileError(const std::string& file, int line, const std::string& message) {
  const std::string where = file + (line > 0 ? ":" + std::to_string(line) : std::string());
  throw JobFileError(tooling::printable(where + ": " + message, std::string::npos));
}

int JobDefinition::program() const { return impl_->program; }
const JobUnits& JobDefinition::units() const { return impl_->units; }
const std::optional<SitePlacement>& JobDefinition::site() const { return impl_->site; }
const std::vector<std::string>& JobDefinition::wellNames() const { return impl_->wellNames; }

JobLabels JobDefinition::labels() const {
  JobLabels labels;
  if (impl_->fromToml) labels.title = impl_->title;
  labels.lengthUnit = impl_->units.length;
  labels.timeUnit = impl_->units.time;
  labels.concentrationUnit = impl_->units.concentration;
  labels.timeOrigin = impl_->timeOrigin;
  labels.wellNames = impl_->wellNames;
  return labels;
}

std::vector<std::string> JobDefinition::numericKeys() const {
  std::vector<std::string> keys;
  for (const Impl::Entry& e : impl_->entries) keys.push_back(e.key);
  return keys;
}

bool JobDefinition::has(std::string_view key) const { return impl_->has(key); }

namespace {

// "LIST.NAME.REST" as "LIST[i].REST" for the entry of `names` called NAME
// (names may hold dots: each is tried whole); empty when none is.
std::string entryKey(std::string_view name, std::string_view list, const std::vector<std::string>& names) {
  const std::string prefix = std::string(list) + ".";
  if (!name.starts_with(prefix)) return {};
  const std::string_view rest = name.substr(prefix.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (rest.size() > names[i].size() + 1 && rest.starts_with(names[i]) && rest[names[i].size()] == '.') {
      return std::string(list) + "[" + std::to_string(i + 1) + "]" + std::string(rest.substr(names[i].size()));
    }
  }
  return {};
}

}  // namespace

std::string JobDefinition::keyOf(std::string_view name) const {
  if (impl_->has(name)) return std::string(name);
  std::vector<std::string> species, planes;
  for (const auto& s : impl_->species) species.push_back(s.name);
  for (const auto& p : impl_->planes) planes.push_back(p.name);
  for (std::string key : {entryKey(name, "species", species), entryKey(name, "sources", impl_->sourceNames),
                          entryKey(name, "wells", impl_->wellNames), entryKey(name, "control_planes", planes)}) {
    if (!key.empty() && impl_->has(key)) return key;
  }
  return std::string(name);
}

double JobDefinition::value(std::string_view key) const {
  const Impl::Entry* e = impl_->find(key);
  if (!e) jobFileError(impl_->fileName, 0, "unknown key " + tooling::printable(key));
  return e->value;
}

void JobDefinition::set(std::string_view key, double value) {
  const Impl::Entry* e = impl_->find(key);
  if (!e) jobFileError(impl_->fileName, 0, "unknown key " + tooling::printable(key));
  const bool count = key == "NGAUSS" || key == "NTERMS" || key == "numerics.ngauss" || key == "numerics.nterms";
  if (count && !(value == std::trunc(value) && std::fabs(value) < 2147483648.0)) {
    jobFileError(impl_->fileName, 0,
                 std::string(key) + " = " + tooling::shortestText(value) + " must be a whole number");
  }
  // What the job file refuses, set refuses as well: a realisation or a fit
  // gets no value that the same job, written down, could not hold.
  if (!e->range.contains(value)) {
    jobFileError(impl_->fileName, 0,
                 std::string(key) + " = " + tooling::messageNumber(value) + " must be " + e->range.text());
  }
  // Copy on write: a JobDefinition copied before keeps its values.
  if (impl_.use_count() > 1) impl_ = std::make_shared<Impl>(*impl_);
  Impl::Entry& entry = impl_->entries[impl_->index.find(key)->second];
  if (entry.value != value) entry.typed.clear();  // no longer what was typed
  entry.value = value;
}

double JobDefinition::toJobUnits(std::string_view key, std::string_view quantity) const {
  const Impl::Entry* e = impl_->find(key);
  if (!e) jobFileError(impl_->fileName, 0, "unknown key " + tooling::printable(key));
  const std::string shown = std::string(key) + " = \"" + tooling::printable(quantity) + "\"";
  const auto split = splitQuantity(quantity);
  if (!split) jobFileError(impl_->fileName, 0, shown + " is not a number");
  if (!std::isfinite(split->first)) jobFileError(impl_->fileName, 0, shown + " is not a finite number");
  if (!impl_->unitSystem) {
    if (!split->second.empty()) {
      jobFileError(impl_->fileName, 0, shown + ": an input file's units are unknown, give a bare number");
    }
    return split->first;
  }
  const std::optional<double> v = impl_->unitSystem->convert(split->first, split->second, e->quantity);
  if (!v) {
    jobFileError(impl_->fileName, 0,
                 shown + ": " + tooling::printable(split->second) + " is not a unit of " + std::string(key) + " (" +
                     unitOf(key) + ")");
  }
  // "1e308 km" is a finite number of kilometres but none of metres.
  if (!std::isfinite(*v)) {
    const std::string unit = unitOf(key);
    jobFileError(impl_->fileName, 0, shown + " is beyond the range of a double" + (unit.empty() ? "" : " in " + unit));
  }
  return *v;
}

std::string JobDefinition::unitOf(std::string_view key) const {
  const Impl::Entry* e = impl_->find(key);
  if (!e) jobFileError(impl_->fileName, 0, "unknown key " + tooling::printable(key));
  return impl_->unitSystem ? impl_->unitSystem->unitText(e->quantity) : "";
}

std::string JobDefinition::typedText(std::string_view key) const {
  const Impl::Entry* e = impl_->find(key);
  return e ? e->typed : std::string();
}

std::vector<TypedValue> JobDefinition::typedValues() const {
  std::vector<TypedValue> values;
  for (const Impl::Entry& e : impl_->entries) {
    if (!e.typed.empty()) values.push_back({e.key, e.typed, e.value, unitOf(e.key)});
  }
  return values;
}

std::string shownAsTyped(const TypedValue& v) { return v.typed + " (" + withUnit(v.value, v.unit) + ")"; }

Job JobDefinition::derive() const {
  Job job;
  deriveInto(job);
  return job;
}

void JobDefinition::deriveInto(Job& job) const {
  job.program = impl_->program;
  if (impl_->fromToml) {
    deriveToml(*impl_, nullptr, job.values);
  } else {
    deriveInput(*impl_, job.values);
  }
}

std::vector<DerivedValue> JobDefinition::derivedValues() const {
  std::vector<DerivedValue> values;
  if (impl_->fromToml) {
    ProblemData scratch;
    deriveToml(*impl_, &values, scratch);
  }
  return values;
}

}  // namespace plumex::jobs
