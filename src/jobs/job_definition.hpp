// JobDefinition: a job as its user wrote it, a TOML job with units and site
// parameters or a programs' input file, with every numeric value reachable by
// name, so that the tools above (run, mc, fit) can change values and derive the
// job again.
//
// Names: for a TOML job the dotted keys of the file ("aquifer.velocity",
// "aquifer.hydraulic_conductivity", "aquifer.dispersivity.longitudinal",
// "source.width", ...); for an input file the programs' names ("V", "ALPHAL",
// "RETARD", "DECAY", "CO", "WIDTH", "Z1", ...). Both have "source.factor"
// (default 1), which scales CO or every history concentration. List entries
// are counted from 1: "wells[2].z", "source.history[3].time",
// "distribution.times[1]", "distribution.x.step" in a TOML job; "XOBS(2)",
// "HTIME(3)", "TIMES(1)" in an input file. Defaults that the file leaves out
// (diffusion, decay, retardation 1, numerics) are keys as well. The template
// of a TOML job is jobTemplate() in jobs/job_template.hpp.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plumex/job.hpp"
#include "plumex/results.hpp"
#include "plumex/site.hpp"
#include "tooling/failure.hpp"

namespace plumex::jobs {

/// A job file that is refused (status 1), or that cannot be read at all: one
/// that is missing or is not a regular file (status 2, "JOB.toml: is a FIFO,
/// not a job file"), or a failed read (status 4), as tooling::readRegularFile
/// says. what() is one line naming the file, the line and the key where there
/// is one, e.g. "SITE.toml:14: aquifer.porosity = 1.3 must be > 0 and <= 1",
/// with what it echoes from the file made printable (tooling::printable).
class JobFileError : public tooling::Failure {
 public:
  explicit JobFileError(const std::string& message) : Failure(tooling::REFUSEDSTATUS, message) {}
  JobFileError(int status, const std::string& message) : Failure(status, message) {}
};

/// A value computed from others, for --explain and the provenance record.
struct DerivedValue {
  std::string name;     // "V", "RETARD", "DECAY", ...
  double value = 0;     // in the job's units
  std::string unit;     // "m/d"
  std::string formula;  // "V = K i / n"
  std::string inputs;   // "K = 5 m/d, i = 0.002, n = 0.3"
};

/// A value typed in a unit other than the one the job keeps it in: "8 m/d"
/// for aquifer.hydraulic_conductivity in a job in m and yr.
struct TypedValue {
  std::string key;    // "aquifer.hydraulic_conductivity"
  std::string typed;  // "8 m/d", as typed (made printable)
  double value = 0;   // in the job's unit: 2922
  std::string unit;   // the job's unit: "m/yr"
};

/// "8 m/d (2922 m/yr)": the value as typed, then in the job's unit.
std::string shownAsTyped(const TypedValue& value);

/// Where the job lies on a site map ([site] of a TOML job, or --site FILE).
struct SitePlacement {
  double easting = 0, northing = 0;  // the source centre, map units (the job's length unit)
  double azimuth = 0;                // flow direction, degrees clockwise from grid north
  int epsg = 0;                      // 0: none given
  double baseElevation = 0;          // elevation of the aquifer base
};

/// The job's units (a TOML job's `units`; an input file's are unknown: empty).
struct JobUnits {
  std::string length, time, concentration;
};

class JobDefinition {
 public:
  /// Reads a TOML job: a regular file of at most 64 MiB, read through
  /// tooling::readRegularFile ("job file"). Throws JobFileError.
  static JobDefinition fromToml(const std::filesystem::path& path);
  /// Reads a TOML job from its text (a copy kept in a run's record, say);
  /// `shownAs` names it in messages. Its lists are counted before it is parsed
  /// (jobs/toml_lists.hpp): a list longer than a job has is refused at once.
  /// Throws JobFileError.
  static JobDefinition fromTomlText(std::string_view text, const std::filesystem::path& shownAs);
  /// Reads a programs' input file for program 1 .. 4, a regular file only
  /// ("JOB.INP: is a FIFO, not a job file", status 2), as the library's
  /// readJob reads it. Throws JobFileError.
  static JobDefinition fromInput(const std::filesystem::path& path, int program);

  int program() const;
  const JobUnits& units() const;
  const std::optional<SitePlacement>& site() const;
  /// Well names in input order (a TOML job's `name`s; "1", "2", ... otherwise).
  const std::vector<std::string>& wellNames() const;
  /// The job's names and units for its results: a TOML job's title, units and
  /// well names; an input file's wells "1", "2", ... and nothing else (the
  /// library takes the title from TITLE).
  JobLabels labels() const;

  /// Every numeric value that may be set, in file order, with "source.factor".
  std::vector<std::string> numericKeys() const;
  bool has(std::string_view key) const;
  /// The key that `name` stands for: a key itself, or an entry of a list named
  /// by its name instead of its place, "species.PCE.half_life" for
  /// "species[1].half_life" (also sources.NAME..., wells.NAME...,
  /// control_planes.NAME...); `name` as it is when it stands for no key.
  std::string keyOf(std::string_view name) const;
  /// The value of `key` in the job's units. Throws JobFileError for an unknown key.
  double value(std::string_view key) const;
  /// Sets `key` (in the job's units). Throws JobFileError for an unknown key.
  void set(std::string_view key, double value);
  /// Converts "5 m/d" or a bare number to the job's unit of `key`. Throws
  /// JobFileError naming `key` for an unknown unit or a wrong dimension, and
  /// for a value that is not finite, as given or in the job's unit.
  double toJobUnits(std::string_view key, std::string_view quantity) const;
  /// The unit of `key` in the job's units ("m/d"; "" for a number without unit).
  std::string unitOf(std::string_view key) const;
  /// `key`'s value as typed when the file gave it in a unit other than the
  /// job's ("8 m/d" in a job in m/yr); empty when it gave a bare number or the
  /// job's unit, for a default, an unknown key, and once set() changed it.
  std::string typedText(std::string_view key) const;
  /// Every value typed in a unit other than the job's, in file order.
  std::vector<TypedValue> typedValues() const;

  /// The job the programs would read: site parameters turned into V, RETARD
  /// and DECAY, the source factor applied. Does not validate.
  Job derive() const;
  /// The same, written into `job`: once `job` has the shape (as many wells,
  /// times and steps), deriving into it again allocates nothing.
  void deriveInto(Job& job) const;
  /// The values derive() computes from others, with formulas and inputs.
  std::vector<DerivedValue> derivedValues() const;

  /// Whether the job is a site job (plumex/site.hpp): a TOML job with
  /// [[species]], [[sources]], a well with a screen or [[control_planes]], or
  /// more wells, distribution times or grid nodes than a program holds.
  bool isSiteJob() const;
  /// The site job (jobs/site_job.cpp): derive() as its aquifer, its species,
  /// sources, wells, times of [breakthrough], grid of [distribution] and
  /// control planes in the job's units; discharges in the mass unit of the
  /// concentration's per time unit (massUnit()). Throws JobFileError for
  /// species that would move at different speeds, with the library's message
  /// at the line of the retardation that differs.
  SiteJob siteJob() const;
  /// The unit of a control plane's discharge: "mg/d" for mg/L and d.
  std::string dischargeUnit() const;
  /// Each species' standard (species[i].standard; NaN where none is given).
  std::vector<double> standards() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace plumex::jobs
