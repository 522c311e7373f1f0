// The uncertainty file: which job, how many realisations, how they are drawn,
// and the distribution of every value that varies.
//
//   job = "LAGOON.toml"            # or job = "LAGOON.INP" with program = 3
//   realisations = 2000
//   seed = 20261213
//   sampling = "lhs"               # or "random"
//   thresholds = ["5 mg/L", "10 mg/L"]
//   discharge_threshold = "2 g/d"  # a site job's control planes
//   invalid = "refuse"             # or "skip": leave out realisations the checks refuse
//   [parameters]
//   "aquifer.retardation" = { dist = "triangular", min = 1.2, mode = 2, max = 4 }
//   [correlations]
//   "aquifer.dispersivity.longitudinal,aquifer.retardation" = 0.3
//
// Quantities are bare numbers in the job's units or strings "number unit",
// converted by the job's own unit handling.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mc/digest.hpp"
#include "mc/distribution.hpp"
#include "mc/sampling.hpp"
#include "tooling/failure.hpp"

namespace plumex::mc {

/// One varied value: its key in the job and its distribution in the job's
/// units, or, with ratioTo, the distribution of the ratio to another key's
/// value in the same realisation.
struct UncertainParameter {
  std::string key;
  Distribution distribution;
  std::string ratioTo;  // empty: the value itself
  int line = 0;         // in the uncertainty file
  /// The unit the distribution was typed in when it is not the job's ("m/d"
  /// for a job in m/yr), and the job's unit of the key; both empty otherwise.
  std::string typedUnit, jobUnit;
};

/// A file the results depend on besides the uncertainty file and the job:
/// the CSV file of an empirical distribution.
struct InputFile {
  std::string key;  // the parameter that reads it
  std::filesystem::path path;
  Digest sha256{};  // of the bytes read
};

struct UncertaintyInput {
  std::filesystem::path file;       // the uncertainty file itself
  std::filesystem::path job;        // resolved against the file's folder
  std::string text;                 // the uncertainty file's bytes, read once
  std::string jobText;              // the job file's bytes, read once (readJobFile)
  std::vector<InputFile> csvFiles;  // in parameter order
  int program = 0;                  // 1 .. 4 for an input file, 0 for a TOML job
  std::uint32_t realisations = 1000;
  std::uint64_t seed = 1;
  SamplingMethod sampling = SamplingMethod::latinHypercube;
  std::vector<std::string> thresholdTexts;                               // as written
  std::vector<double> thresholds;                                        // in the job's concentration unit
  std::string dischargeThresholdText;                                    // as written; empty: none
  double dischargeThreshold = std::numeric_limits<double>::quiet_NaN();  // in the job's discharge unit
  bool skipInvalid = false;
  std::vector<UncertainParameter> parameters;  // in file order
  std::vector<RankCorrelation> correlations;   // indices into parameters
};

/// What the parser needs of the job: whether a key exists, and the conversion
/// of a quantity text ("5 m/d") to the job's unit of a key (throws with the reason).
struct JobUnitsOracle {
  std::function<bool(const std::string& key)> has;
  /// The key a name stands for (JobDefinition::keyOf: "species.PCE.half_life"
  /// for "species[1].half_life"); none: names are keys.
  std::function<std::string(const std::string& name)> keyOf;
  std::function<double(const std::string& key, const std::string& quantity)> toJobUnits;
  /// The job's unit of a key ("m/d"; "" for a pure number); none: not told.
  std::function<std::string(const std::string& key)> unitOf;
  /// The key whose unit is the job's concentration unit (for thresholds); empty: bare numbers only.
  std::string concentrationKey;
  /// A site job's control planes: the conversion of a discharge ("2 g/d", or a
  /// bare number) to the job's discharge unit (throws with the reason); empty
  /// for a job without control planes.
  std::function<double(const std::string& quantity)> dischargeToJobUnits;
};

/// The bytes of a file a run reads: a regular file only, bounded
/// (tooling::readRegularFile, whose messages and statuses it keeps); `what`
/// names its kind ("job file"). Throws tooling::Failure.
std::string readRunInput(const std::filesystem::path& path, std::string_view what);

/// The header of the file: job, program and the counts, without looking at
/// the parameters (which need the job's units); the file's bytes are kept in
/// `text`. Throws tooling::Failure.
UncertaintyInput readUncertaintyHeader(const std::filesystem::path& file);
/// The same from the file's bytes: `file` names it in messages, and its folder
/// is the one the job's and the CSV files' paths are taken from.
UncertaintyInput readUncertaintyHeaderText(const std::filesystem::path& file, std::string text);

/// The bytes of an empirical distribution's CSV file at `path`: a run reads the
/// file (readRunInput); a test or the fuzz target hands over bytes of its own.
/// Throws tooling::Failure.
using CsvBytes = std::function<std::string(const std::filesystem::path& path)>;

/// Reads the whole file against the job's keys and units. Throws tooling::Failure.
UncertaintyInput readUncertaintyFile(const std::filesystem::path& file, const JobUnitsOracle& job);
/// The same from the bytes a header was read from (nothing is read again but
/// the CSV files of empirical distributions, through `csv` when it is given).
/// A CSV file's refusals name it as its path is shown (made printable), with
/// its line where there is one: "data/k.csv:3: "2x" is not a number".
UncertaintyInput readUncertaintyFile(const UncertaintyInput& header, const JobUnitsOracle& job,
                                     const CsvBytes& csv = {});

}  // namespace plumex::mc
