// JobSpec: values by key, and the programs' values derived from them.
#include "jobs/job_spec.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "jobs/job_values.hpp"

namespace plumex::jobs {
namespace {

// Width that paddedTitle cuts or pads the title to, so TITLE always has exactly this many
// characters.
constexpr std::size_t TITLE_WIDTH = 80;

// Gives the shortest text that reads back as the same double, from std::to_chars without a format;
// 32 bytes hold any double written this way.
std::string shortest(double v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, end);
}

// "5 m/d" or "0.3" for an explanation.
std::string withUnit(double v, const std::string& unit) { return unit.empty() ? shortest(v) : shortest(v) + " " + unit; }

// The derivations of a TOML job, each computed once in one place so that the
// job and its explanation cannot disagree.
class Derivation {
 public:
  // Holds a reference to the job, so a Derivation must not outlive it. A null explain pointer
  // turns every note into a no-op, which is how JobSpec::derive computes values without an
  // explanation.
  Derivation(const JobSpec::Impl& job, std::vector<DerivedValue>* explain) : job_(job), explain_(explain) {}

  bool has(const char* key) const { return job_.has(key); }
  double get(const char* key) const { return job_.get(key); }

  // V = K i / n
  double velocity() const {
    // A given velocity is returned as is and never noted, so the explanation lists only values the
    // code derived. Example: K = 5 m/d, i = 0.006 and n = 0.3 give V = 0.03 / 0.3 = 0.1 m/d.
    if (has("aquifer.velocity")) return get("aquifer.velocity");
    const double K = get("aquifer.hydraulic_conductivity"), i = get("aquifer.gradient"), n = get("aquifer.porosity");
    const double V = K * i / n;
    note("V", V, Quantity::Velocity, "V = K i / n",
         "K = " + value(K, Quantity::Velocity) + ", i = " + shortest(i) + ", n = " + shortest(n));
    return V;
  }

  // R = 1 + rho_b Kd / n, with Kd = Koc foc when Koc is given.
  double retardation() const {
    // A given retardation skips both the Kd and the R notes. Otherwise Kd comes from aquifer.kd or
    // from Koc foc. Example: Koc = 100 L/kg and foc = 0.002 give Kd = 0.2 L/kg, and with rho_b =
    // 1.6 kg/L and n = 0.3 that gives R = 1 + 0.32 / 0.3 ≈ 2.07.
    if (has("aquifer.retardation")) return get("aquifer.retardation");
    double Kd = 0;
    if (has("aquifer.kd")) {
      Kd = get("aquifer.kd");
    } else {
      const double Koc = get("aquifer.koc"), foc = get("aquifer.foc");
      Kd = Koc * foc;
      note("Kd", Kd, Quantity::Partition, "Kd = Koc foc", "Koc = " + value(Koc, Quantity::Partition) +
                                                             ", foc = " + shortest(foc));
    }
    const double rho = get("aquifer.bulk_density"), n = get("aquifer.porosity");
    const double R = 1 + rho * Kd / n;
    note("RETARD", R, Quantity::Pure, "R = 1 + rho_b Kd / n",
         "rho_b = " + value(rho, Quantity::Density) + ", Kd = " + value(Kd, Quantity::Partition) +
             ", n = " + shortest(n));
    return R;
  }

  // lambda = ln 2 / half-life
  double decay(const std::string& table, const char* name) const {
    // The table prefix picks the aquifer or the source keys. Example: in a job timed in days, a
    // half-life of 1826.25 d gives lambda = 0.693 / 1826.25 ≈ 3.8e-4 1/d.
    if (has((table + ".decay").c_str())) return get((table + ".decay").c_str());
    const double halfLife = get((table + ".half_life").c_str());
    const double lambda = std::numbers::ln2 / halfLife;
    note(name, lambda, Quantity::Rate, "lambda = ln 2 / half-life", "half-life = " + value(halfLife, Quantity::Time));
    return lambda;
  }

  // A source concentration scaled by source.factor (named once in the
  // explanation: "CO" or "HCONC").
  double scaled(double concentration, const char* name) const {
    const double factor = get("source.factor");
    // A factor of exactly 1 leaves the value untouched and unnoted. Example: a concentration of 2
    // mg/L with factor 0.5 gives 1 mg/L.
    if (factor == 1) return concentration;
    const double c = concentration * factor;
    // CO is noted on every call, but HCONC is noted only for the first history point. The flag is
    // set then, and every later point has the same formula and factor.
    if (std::string_view(name) != "HCONC" || !notedHistory_) {
      notedHistory_ = notedHistory_ || std::string_view(name) == "HCONC";
      note(name, c, Quantity::Concentration, "C = concentration x source.factor",
           "concentration = " + value(concentration, Quantity::Concentration) + ", source.factor = " +
               shortest(factor));
    }
    return c;
  }

 private:
  std::string value(double v, Quantity q) const { return withUnit(v, unitText(q)); }
  // Input-file jobs have no unit system, so their explanations carry no unit text.
  std::string unitText(Quantity q) const { return job_.unitSystem ? job_.unitSystem->unitText(q) : ""; }
  void note(const char* name, double v, Quantity q, const char* formula, std::string inputs) const {
    if (explain_) explain_->push_back({name, v, unitText(q), formula, std::move(inputs)});
  }

  const JobSpec::Impl& job_;
  std::vector<DerivedValue>* explain_;
  // Mutable because the derivation methods are const yet must remember that HCONC was already
  // noted.
  mutable bool notedHistory_ = false;
};

// Example: a 30-character title gets 50 trailing spaces, and one of 90 characters loses its last
// 10.
std::string paddedTitle(const std::string& title) {
  std::string t = title.substr(0, TITLE_WIDTH);
  t.resize(TITLE_WIDTH, ' ');
  return t;
}

// Example: ("wells", 2, ".x") gives "wells[2].x", and an empty field gives keys such as
// "distribution.times[3]". Callers count from 1.
std::string indexed(const char* list, int i, const char* field) {
  return std::string(list) + "[" + std::to_string(i) + "]" + field;
}

// Programs 1 and 2 read one source concentration, program 2 also reads a source decay, and
// programs 3 and up read the history lists. Each list is read up to its count, and the
// breakthrough window and grid axes are read only when there are wells or times to use them.
void deriveSourceAndOutputs(const JobSpec::Impl& job, const Derivation& d, ProblemData& p) {
  if (job.program <= 2) p.CO = d.scaled(job.get("source.concentration"), "CO");
  if (job.program == 2) p.SRCDECAY = d.decay("source", "SRCDECAY");
  if (job.program >= 3) {
    p.NHIST = job.history;
    for (int i = 1; i <= job.history; ++i) {
      p.HTIME.push_back(job.get(indexed("source.history", i, ".time")));
      p.HCONC.push_back(d.scaled(job.get(indexed("source.history", i, ".concentration")), "HCONC"));
    }
  }
  p.NOBS = job.wells;
  for (int j = 1; j <= job.wells; ++j) {
    p.XOBS.push_back(job.get(indexed("wells", j, ".x")));
    p.YOBS.push_back(job.get(indexed("wells", j, ".y")));
    p.ZOBS.push_back(job.get(indexed("wells", j, ".z")));
  }
  if (job.wells > 0) {
    p.tMIN = job.get("breakthrough.from"), p.tMAX = job.get("breakthrough.to"), p.DELt = job.get("breakthrough.step");
  }
  p.NTIMES = job.times;
  for (int k = 1; k <= job.times; ++k) p.TIMES.push_back(job.get(indexed("distribution.times", k, "")));
  if (job.times > 0) {
    // Each row pairs one axis's from, to and step targets with its key prefix in names, so one
    // loop fills all nine values.
    double* axes[3][3] = {{&p.XMIN, &p.XMAX, &p.DX}, {&p.YMIN, &p.YMAX, &p.DY}, {&p.ZMIN, &p.ZMAX, &p.DZ}};
    const char* names[3] = {"distribution.x", "distribution.y", "distribution.z"};
    for (int a = 0; a < 3; ++a) {
      *axes[a][0] = job.get(std::string(names[a]) + ".from");
      *axes[a][1] = job.get(std::string(names[a]) + ".to");
      *axes[a][2] = job.get(std::string(names[a]) + ".step");
    }
  }
}

// The call order fixes the order of notes in the explanation: velocity, then decay, then Kd and
// retardation, then the source values.
ProblemData deriveToml(const JobSpec::Impl& job, std::vector<DerivedValue>* explain) {
  const Derivation d(job, explain);
  ProblemData p;
  p.TITLE = paddedTitle(job.title);
  p.V = d.velocity();
  p.ALPHAL = job.get("aquifer.dispersivity.longitudinal");
  p.ALPHATH = job.get("aquifer.dispersivity.transverse_horizontal");
  p.ALPHATV = job.get("aquifer.dispersivity.transverse_vertical");
  p.DSTAR = job.get("aquifer.diffusion");
  p.THICK = job.get("aquifer.thickness");
  p.DECAY = d.decay("aquifer", "DECAY");
  p.RETARD = d.retardation();
  // JobSpec::set rejects a non-whole count or one with a magnitude of 2^31 or more, so a value set
  // there survives this cast unchanged.
  p.NGAUSS = static_cast<std::int32_t>(job.get("numerics.ngauss"));
  p.NTERMS = static_cast<std::int32_t>(job.get("numerics.nterms"));
  p.WIDTH = job.get("source.width");
  p.Z1 = job.get("source.bottom");
  p.Z2 = job.get("source.top");
  deriveSourceAndOutputs(job, d, p);
  return p;
}

ProblemData deriveInput(const JobSpec::Impl& job) {
  // Starting from the values as read keeps the list lengths and counts that forEachInputField
  // walks. Each field is then overwritten from the entries, so a value changed by set() wins.
  ProblemData p = job.input;
  const double factor = job.get("source.factor");
  forEachInputField(p, job.program, [&](const std::string& key, auto& value) {
    value = static_cast<std::remove_reference_t<decltype(value)>>(job.get(key));
    const bool concentration = key == "CO" || key.starts_with("HCONC(");
    // Only CO and the HCONC(i) values are scaled; times, coordinates and every other value keep
    // the entry's value.
    if (concentration && factor != 1) value *= factor;
  });
  return p;
}

}  // namespace

void jobFileError(const std::string& file, int line, const std::string& message) {
  throw JobFileError(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message);
}

int JobSpec::program() const { return impl_->program; }
const JobUnits& JobSpec::units() const { return impl_->units; }
const std::optional<SitePlacement>& JobSpec::site() const { return impl_->site; }
const std::vector<std::string>& JobSpec::wellNames() const { return impl_->wellNames; }

std::vector<std::string> JobSpec::numericKeys() const {
  std::vector<std::string> keys;
  // Keys come out in entry order, the order in which they were added.
  for (const Impl::Entry& e : impl_->entries) keys.push_back(e.key);
  return keys;
}

bool JobSpec::has(std::string_view key) const { return impl_->has(key); }

double JobSpec::value(std::string_view key) const {
  const Impl::Entry* e = impl_->find(key);
  // jobFileError never returns, so e is not null past this point.
  if (!e) jobFileError(impl_->fileName, 0, "unknown key " + std::string(key));
  return e->value;
}

void JobSpec::set(std::string_view key, double value) {
  const Impl::Entry* e = impl_->find(key);
  if (!e) jobFileError(impl_->fileName, 0, "unknown key " + std::string(key));
  // Both the input-file names and the TOML names of the two integer counts are checked, since
  // either may be set.
  const bool count = key == "NGAUSS" || key == "NTERMS" || key == "numerics.ngauss" || key == "numerics.nterms";
  // The bound keeps the magnitude below 2^31 so that deriving can cast the value to std::int32_t.
  if (count && !(value == std::trunc(value) && std::fabs(value) < 2147483648.0)) {
    jobFileError(impl_->fileName, 0, std::string(key) + " = " + shortest(value) + " must be a whole number");
  }
  // Copy on write: a JobSpec copied before keeps its values.
  if (impl_.use_count() > 1) impl_ = std::make_shared<Impl>(*impl_);
  // find succeeded above, so index.at cannot throw. The index stays valid in a copy because it
  // holds positions, not pointers.
  impl_->entries[impl_->index.at(std::string(key))].value = value;
}

double JobSpec::toJobUnits(std::string_view key, std::string_view quantity) const {
  const Impl::Entry* e = impl_->find(key);
  if (!e) jobFileError(impl_->fileName, 0, "unknown key " + std::string(key));
  const auto split = splitQuantity(quantity);
  // NaN and infinities fail here, as does text that does not split into a number.
  if (!split || !std::isfinite(split->first)) {
    jobFileError(impl_->fileName, 0, std::string(key) + " = \"" + std::string(quantity) + "\" is not a number");
  }
  // Without a unit system, as for an input file, only a bare number passes, and it is returned as
  // written.
  if (!impl_->unitSystem) {
    if (!split->second.empty()) {
      jobFileError(impl_->fileName, 0, std::string(key) + " = \"" + std::string(quantity) +
                                           "\": an input file's units are unknown, give a bare number");
    }
    return split->first;
  }
  // The unit text is converted into the job's unit for the key's quantity. An empty optional means
  // the unit does not measure that quantity.
  const std::optional<double> v = impl_->unitSystem->convert(split->first, split->second, e->quantity);
  if (!v) {
    jobFileError(impl_->fileName, 0, std::string(key) + " = \"" + std::string(quantity) + "\": " + split->second +
                                         " is not a unit of " + std::string(key) + " (" + unitOf(key) + ")");
  }
  return *v;
}

std::string JobSpec::unitOf(std::string_view key) const {
  const Impl::Entry* e = impl_->find(key);
  if (!e) jobFileError(impl_->fileName, 0, "unknown key " + std::string(key));
  return impl_->unitSystem ? impl_->unitSystem->unitText(e->quantity) : "";
}

Job JobSpec::derive() const {
  Job job;
  job.program = impl_->program;
  // TOML jobs are derived from their site parameters; input-file jobs come from the values as
  // read, scaled by source.factor.
  job.values = impl_->fromToml ? deriveToml(*impl_, nullptr) : deriveInput(*impl_);
  return job;
}

std::vector<DerivedValue> JobSpec::derivedValues() const {
  std::vector<DerivedValue> values;
  // An input-file job derives nothing, so its list stays empty.
  if (impl_->fromToml) deriveToml(*impl_, &values);
  return values;
}

}  // namespace plumex::jobs
