/*
 * Loads the job behind an uncertainty file and tests each uncertain parameter's distribution ends
 * on a copy of the job. Values the job refuses, or that move where and when outputs are taken, are
 * rejected. It then draws the sample table and scales ratio parameters. Every realisation is
 * checked on threads, each with its own job copy. The checks record each row's validity, its
 * derived program values for samples.csv, and a refusal text built from the first failures.
 * Probing sets a value on a shared trial job and restores the saved value afterwards, so probes
 * can follow one another.
 */
#include "mc/realisations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

#include "jobs/units.hpp"
#include "plumex/site.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/text.hpp"

namespace plumex::mc {
namespace {

std::string where(const UncertaintyInput& uncertainty, const UncertainParameter& p) {
  // Prefix of each parameter's message: file name, line and key.
  return uncertainty.file.filename().string() + ":" + std::to_string(p.line) + ": \"" + tooling::printable(p.key) +
         "\": ";
}

// The value of the job that decides where and when results are taken.
bool sameOutputs(const ProblemData& a, const ProblemData& b) {
  // Fields are compared exactly: any change, however small, counts as a moved output.
  return a.NOBS == b.NOBS && a.XOBS == b.XOBS && a.YOBS == b.YOBS && a.ZOBS == b.ZOBS && a.tMIN == b.tMIN &&
         a.tMAX == b.tMAX && a.DELt == b.DELt && a.NTIMES == b.NTIMES && a.TIMES == b.TIMES && a.XMIN == b.XMIN &&
         a.XMAX == b.XMAX && a.DX == b.DX && a.YMIN == b.YMIN && a.YMAX == b.YMAX && a.DY == b.DY && a.ZMIN == b.ZMIN &&
         a.ZMAX == b.ZMAX && a.DZ == b.DZ;
}

// Two NaNs count as the same coordinate.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// What decides where and when a site job's results are taken beyond its
// programs' values: the wells' screens, the control planes and the times.
bool sameSiteOutputs(const SiteJob& a, const SiteJob& b) {
  // The times and the counts are compared first, so the loops below index both jobs safely.
  if (a.times != b.times || a.wells.size() != b.wells.size() || a.planes.size() != b.planes.size()) return false;
  for (std::size_t w = 0; w < a.wells.size(); ++w) {
    const SiteWell &u = a.wells[w], &v = b.wells[w];
    if (!same(u.at.x, v.at.x) || !same(u.at.y, v.at.y) || !same(u.at.z, v.at.z) ||
        u.screen.has_value() != v.screen.has_value())
      return false;
    if (u.screen && (u.screen->bottom != v.screen->bottom || u.screen->top != v.screen->top)) return false;
  }
  for (std::size_t k = 0; k < a.planes.size(); ++k) {
    const PlaneWindow &u = a.planes[k].window, &v = b.planes[k].window;
    if (u.x != v.x || u.yFrom != v.yFrom || u.yTo != v.yTo || u.zFrom != v.zFrom || u.zTo != v.zTo) return false;
  }
  return true;
}

// The job derived with `key` at `value`: its failed check, "" when it passes.
std::string probe(jobs::JobDefinition& job, const std::string& key, double value, const ProblemData& base,
                  const SiteJob* baseSite, bool& outputsMoved) {
  // The value is restored after the trial, including when derivation throws, because the catch
  // sits inside this function.
  const double saved = job.value(key);
  std::string failure;
  try {
    job.set(key, value);
    const Job derived = job.derive();
    // outputsMoved is only ever set, never cleared, so it collects every probe of one parameter.
    outputsMoved = outputsMoved || !sameOutputs(derived.values, base);
    failure = failedCheck(derived);
    if (baseSite != nullptr && failure.empty()) {
      failure = failedSiteCheck(job);
      // Site outputs are compared only once both checks pass.
      if (failure.empty()) outputsMoved = outputsMoved || !sameSiteOutputs(job.siteJob(), *baseSite);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  job.set(key, saved);
  return failure;
}

struct Probe {
  double value;
  bool infinite;
};

// The ends of a distribution's support as values to try.
std::vector<Probe> ends(const Distribution& d) {
  // Infinite ends are replaced by ±1e300 and marked, so the message can name a missing min or max.
  const Support s = support(d);
  // Large, yet far enough from the largest double that a job's derivations
  // (a concentration times source.factor, K i / n) stay finite: the library
  // refuses a value that is not.
  constexpr double huge = 1e300;
  std::vector<Probe> probes;
  if (std::isinf(s.lower))
    probes.push_back({-huge, true});
  else if (d.kind == DistributionKind::lognormal && s.lower == 0)
    probes.push_back({1e-12 * std::exp(d.a), false});
  else
    probes.push_back({s.lower, false});
  if (std::isinf(s.upper))
    probes.push_back({huge, true});
  else
    probes.push_back({s.upper, false});
  return probes;
}

// "2 g/d" (or a bare number, taken as in `unit`) in the discharge unit `unit`.
double dischargeInUnit(const std::string& quantity, const std::string& unit) {
  const auto split = jobs::splitQuantity(quantity);
  if (!split) throw std::invalid_argument("not a number followed by a unit");
  const auto [value, given] = *split;
  // A bare number, or one already in the target unit, is returned unchanged.
  if (given.empty() || given == unit) return value;
  const auto from = jobs::parseUnit(given), to = jobs::parseUnit(unit);
  if (!from) throw std::invalid_argument("unknown unit " + tooling::printable(given));
  // The given unit must have the same mass, length and time dimensions as the target.
  if (!to || from->mass != to->mass || from->length != to->length || from->time != to->time)
    throw std::invalid_argument(tooling::printable(given) + " is not a unit of mass per time like " + unit);
  const long double ratio =
      static_cast<long double>(from->num * to->den) / static_cast<long double>(from->den * to->num);
  return static_cast<double>(value * ratio);
}

}  // namespace

std::string readJobFile(const UncertaintyInput& uncertainty) { return readRunInput(uncertainty.job, "job file"); }

jobs::JobDefinition loadJob(const UncertaintyInput& uncertainty) {
  try {
    // Program 0 parses the text already read. Other programs let the library read the path itself.
    if (uncertainty.program == 0) return jobs::JobDefinition::fromTomlText(uncertainty.jobText, uncertainty.job);
    // An input file is read by the library itself: looked at first, so that
    // a FIFO or a device is refused instead of read.
    tooling::checkRegularFile(uncertainty.job, "job file");
    return jobs::JobDefinition::fromInput(uncertainty.job, uncertainty.program);
  } catch (const jobs::JobFileError& e) {
    // Any JobFileError becomes an input refusal.
    throw tooling::Failure(tooling::REFUSEDSTATUS, e.what());  // whatever kept the job from being read
  }
}

// The lambdas hold `job` by reference, so the oracle must not outlive the job.
JobUnitsOracle unitsOracle(const jobs::JobDefinition& job) {
  JobUnitsOracle oracle;
  oracle.has = [&job](const std::string& key) { return job.has(key); };
  oracle.keyOf = [&job](const std::string& name) { return job.keyOf(name); };
  oracle.unitOf = [&job](const std::string& key) { return job.unitOf(key); };
  oracle.toJobUnits = [&job](const std::string& key, const std::string& quantity) {
    return job.toJobUnits(key, quantity);
  };
  // A discharge conversion exists only for site jobs with planes; it captures the unit by value.
  if (job.isSiteJob() && !job.siteJob().planes.empty())
    oracle.dischargeToJobUnits = [unit = job.dischargeUnit()](const std::string& quantity) {
      return dischargeInUnit(quantity, unit);
    };
  // The concentration key is the first numeric key whose unit is the concentration unit. There is
  // none when that unit is empty.
  const std::string& unit = job.units().concentration;
  if (!unit.empty())
    for (const auto& key : job.numericKeys())
      if (job.unitOf(key) == unit) {
        oracle.concentrationKey = key;
        break;
      }
  return oracle;
}

std::string failedCheck(const Job& job) {
  try {
    validate(job);
  } catch (const JobError& e) {
    return e.what();
  }
  return "";
}

std::string failedSiteCheck(const jobs::JobDefinition& job) {
  try {
    // The library checks a site job before it evaluates anything: without
    // wells, times, grid and planes that is all it does.
    SiteJob site = job.siteJob();
    site.wells.clear();
    site.times.clear();
    site.grid = GridAxes{};
    site.gridTimes.clear();
    site.planes.clear();
    evaluate(site, EvaluationOptions{1});
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

void checkSupports(const UncertaintyInput& uncertainty, const jobs::JobDefinition& job) {
  // Probes change `trial`, never the job itself.
  jobs::JobDefinition trial = job;
  const ProblemData base = job.derive().values;
  std::optional<SiteJob> baseSite;
  if (job.isSiteJob()) baseSite = job.siteJob();
  const SiteJob* site = baseSite ? &*baseSite : nullptr;
  for (const auto& p : uncertainty.parameters) {
    // A ratio parameter's distribution is scaled by the job's value of the other key. Example:
    // ends 0.5 and 2 with a value of 10 probe 5 and 20.
    const double scale = p.ratioTo.empty() ? 1.0 : job.value(p.ratioTo);
    bool outputsMoved = false;
    const auto probes = ends(p.distribution);
    for (std::size_t e = 0; e < probes.size(); ++e) {
      const std::string failure = probe(trial, p.key, probes[e].value * scale, base, site, outputsMoved);
      // The first failing end refuses the parameter.
      if (failure.empty()) continue;
      const char* side = e == 0 ? "lower" : "upper";
      const std::string kind = kindName(p.distribution.kind);
      if (probes[e].infinite)
        throw tooling::Failure(1, where(uncertainty, p) + "a " + kind + " distribution without " +
                                      (e == 0 ? "min" : "max") + " reaches values the job refuses: " + failure);
      throw tooling::Failure(1, where(uncertainty, p) + "the " + side + " end of its " + kind + " distribution, " +
                                    tooling::messageNumber(probes[e].value) +
                                    ", is a value the job refuses: " + failure);
    }
    // A value that does not move the outputs at one end may at another: test both.
    probe(trial, p.key, 2 * job.value(p.key) + 1, base, site, outputsMoved);
    if (outputsMoved)
      throw tooling::Failure(
          1, where(uncertainty, p) + (site != nullptr ? "moves the wells, the output times, the grid or the control "
                                                        "planes, which stay those of the job"
                                                      : "moves the wells, the output times or the grid, which stay "
                                                        "those of the job"));
  }
}

SamplingPlan samplingPlan(const UncertaintyInput& uncertainty) {
  SamplingPlan plan;
  for (const auto& p : uncertainty.parameters) plan.parameters.push_back({p.key, p.distribution});
  plan.seed = uncertainty.seed;
  plan.realisations = uncertainty.realisations;
  plan.method = uncertainty.sampling;
  plan.correlations = uncertainty.correlations;
  return plan;
}

SampleTable realisedValues(const UncertaintyInput& uncertainty, const jobs::JobDefinition& job) {
  SampleTable table;
  try {
    // A SamplingError is reported as a [correlations] problem.
    table = drawValues(samplingPlan(uncertainty));
  } catch (const SamplingError& e) {
    throw tooling::Failure(1, uncertainty.file.filename().string() + ": [correlations]: " + e.what());
  }
  for (std::size_t j = 0; j < uncertainty.parameters.size(); ++j) {
    const auto& p = uncertainty.parameters[j];
    if (p.ratioTo.empty()) continue;
    const auto other = std::find_if(uncertainty.parameters.begin(), uncertainty.parameters.end(),
                                    [&](const auto& q) { return q.key == p.ratioTo; });
    const double fixed = job.value(p.ratioTo);
    const auto k = static_cast<std::size_t>(other - uncertainty.parameters.begin());
    // A ratio column is multiplied by the other parameter's drawn value in the same row when that
    // one is uncertain, else by the job's fixed value. Example: 0.5 times 4 gives 2.
    for (std::size_t i = 0; i < table.rows; ++i)
      table.values[i * table.columns + j] *= other == uncertainty.parameters.end() ? fixed : table.at(i, k);
  }
  return table;
}

void applyRow(const UncertaintyInput& uncertainty, const SampleTable& values, std::size_t row,
              jobs::JobDefinition& job) {
  // Every uncertain key of the row is set, so a reused job keeps no earlier row's values.
  for (std::size_t j = 0; j < uncertainty.parameters.size(); ++j)
    job.set(uncertainty.parameters[j].key, values.at(row, j));
}

namespace {

// The programs' values that samples.csv shows per realisation: what the
// solution sees after derivation (V from K i / n, ...).
struct ProgramValue {
  const char* name;
  // A member pointer, read from each derived job.
  double ProblemData::*value;
  // 15 covers programs 1 to 4, 3 covers programs 1 and 2, and 2 covers program 2 only.
  int programs;  // bit p-1 for program p
  bool ofSite;   // a site job's too: its species and sources have their own decay, patches and levels
};
constexpr ProgramValue kProgramValues[] = {
    {"V", &ProblemData::V, 15, true},
    {"ALPHAL", &ProblemData::ALPHAL, 15, true},
    {"ALPHATH", &ProblemData::ALPHATH, 15, true},
    {"ALPHATV", &ProblemData::ALPHATV, 15, true},
    {"DSTAR", &ProblemData::DSTAR, 15, true},
    {"THICK", &ProblemData::THICK, 15, true},
    {"DECAY", &ProblemData::DECAY, 15, false},
    {"RETARD", &ProblemData::RETARD, 15, true},
    {"WIDTH", &ProblemData::WIDTH, 15, false},
    {"Z1", &ProblemData::Z1, 15, false},
    {"Z2", &ProblemData::Z2, 15, false},
    {"CO", &ProblemData::CO, 3, false},
    {"SRCDECAY", &ProblemData::SRCDECAY, 2, true},
};

std::vector<const ProgramValue*> shownValues(const UncertaintyInput& uncertainty, int program, bool site) {
  std::vector<const ProgramValue*> shown;
  for (const auto& v : kProgramValues) {
    const bool isParameter = std::any_of(uncertainty.parameters.begin(), uncertainty.parameters.end(),
                                         [&](const auto& p) { return p.key == v.name; });
    // A value is shown when its program bit is set, it is not itself a parameter, and the job is
    // not a site job or the value applies to sites. Table order gives the column order.
    if ((v.programs >> (program - 1) & 1) && !isParameter && (v.ofSite || !site)) shown.push_back(&v);
  }
  return shown;
}

// Checks realisations [first, last) with a copy of the job of its own.
void checkRange(const UncertaintyInput& uncertainty, const jobs::JobDefinition& read, const SampleTable& values,
                std::size_t first, std::size_t last, RealisationChecks& out, std::vector<std::string>& failures) {
  // Each thread has its own job, so set calls never touch a job shared between threads.
  jobs::JobDefinition job = read;
  const bool site = job.isSiteJob();
  const auto shown = shownValues(uncertainty, job.program(), site);
  const std::size_t d = shown.size();
  Job derived;
  for (std::size_t i = first; i < last; ++i) {
    std::string failure;
    try {
      applyRow(uncertainty, values, i, job);
      job.deriveInto(derived);
      // Derived values are stored even when the check then fails. They stay NaN only when applying
      // or deriving throws first.
      for (std::size_t k = 0; k < d; ++k) out.derived[i * d + k] = derived.values.*(shown[k]->value);
      failure = failedCheck(derived);
      if (failure.empty() && site) failure = failedSiteCheck(job);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    out.valid[i] = failure.empty();
    failures[i] = std::move(failure);
  }
}

}  // namespace

std::size_t shownValueCount(const UncertaintyInput& uncertainty, int program, bool site) {
  return shownValues(uncertainty, program, site).size();
}

RealisationChecks checkRealisations(const UncertaintyInput& uncertainty, const jobs::JobDefinition& job,
                                    const SampleTable& values, int threads) {
  RealisationChecks out;
  const std::size_t n = values.rows;
  for (const auto* v : shownValues(uncertainty, job.program(), job.isSiteJob())) out.derivedNames.push_back(v->name);
  out.valid.assign(n, 0);
  out.derived.assign(n * out.derivedNames.size(), std::numeric_limits<double>::quiet_NaN());
  std::vector<std::string> failures(n);
  // Threads are clamped to [1, max(n, 1)]. Example: n = 10 on 4 threads gives ranges [0, 2), [2,
  // 5), [5, 7), [7, 10), each writing only its own elements.
  const std::size_t t = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(n, 1));
  std::vector<std::thread> pool;
  for (std::size_t k = 0; k < t; ++k)
    pool.emplace_back([&, k] { checkRange(uncertainty, job, values, n * k / t, n * (k + 1) / t, out, failures); });
  for (auto& th : pool) th.join();
  // After join, invalid rows are counted in index order and the first five kept, so the text does
  // not depend on threads.
  for (std::size_t i = 0; i < n; ++i) {
    if (out.valid[i]) continue;
    ++out.invalidCount;
    if (out.firstFailures.size() < 5) out.firstFailures.emplace_back(i, failures[i]);
  }
  return out;
}

// Indices are the 0-based row numbers. "; ...)" marks failures beyond those listed.
std::string refusalOf(const UncertaintyInput& uncertainty, const RealisationChecks& checks) {
  std::string text = uncertainty.file.filename().string() + ": " + std::to_string(checks.invalidCount) + " of " +
                     std::to_string(uncertainty.realisations) + " realisations fail the job's checks (";
  for (std::size_t k = 0; k < checks.firstFailures.size(); ++k)
    text += (k ? "; " : "") + std::string("#") + std::to_string(checks.firstFailures[k].first) + ": " +
            checks.firstFailures[k].second;
  return text + (checks.invalidCount > checks.firstFailures.size() ? "; ...)" : ")") +
         "; invalid = \"skip\" leaves them out";
}

}  // namespace plumex::mc
