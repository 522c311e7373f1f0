// The files of a Monte Carlo run, rendered as text (or bytes) by rank 0:
//   samples.csv      realisation, valid, every parameter's value, every derived value
//   wells.csv        per well and output time: mean, sd, percentiles, exceedance fractions
//                    (a site job: per well, species and output time)
//   planes.csv       a site job's control planes: per plane, species and output time, the
//                    discharge's mean, sd, percentiles and the fraction above the discharge threshold
//   metrics.csv      per evaluated realisation: peaks, first times above thresholds, plume lengths
//   sensitivity.csv  Spearman rank correlation of each varied value with each metric
//   summary.txt      the run in words and a few numbers
//   wells_realisations.npy  every realisation's well values, [realisation, well, time]
// Numbers have 17 significant digits; an empty cell is a value that does not exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/dates.hpp"
#include "mc/evaluation.hpp"
#include "mc/uncertainty_file.hpp"

namespace plumex::mc {

/// The percentiles of wells.csv, in its column order.
inline constexpr double kPercents[] = {5, 10, 25, 50, 75, 90, 95};
inline constexpr std::size_t kPercentCount = std::size(kPercents);

/// Statistics of one set of values (well values or grid values) over the
/// evaluated realisations.
struct ValueStatistics {
  std::vector<double> mean, sd;
  std::vector<double> percentiles;  // [value][kPercents], wells only
  std::vector<double> exceed;       // [threshold][value], fractions
};

/// Mean and sd from the ordered sums of (C - base, (C - base)^2) over n values:
/// mean = base + S1 / n, sd^2 = (S2 - S1^2 / n) / (n - 1) (0 for n = 1; NaN
/// when the sums overflowed, so that S2 - S1^2 / n is not a number).
void meanAndSd(const std::vector<double>& base, const std::vector<double>& sums, std::uint64_t n,
               std::vector<double>& mean, std::vector<double>& sd);

/// `x` with 17 significant digits ("%.17g"); NaN as an empty string.
std::string number17(double x);

/// The facts the files are made of, all on rank 0.
struct RunRecord {
  const UncertaintyInput* uncertainty = nullptr;
  const Outputs* outputs = nullptr;
  const SampleTable* values = nullptr;
  const RealisationChecks* checks = nullptr;
  std::uint64_t evaluated = 0;    // realisations that passed the checks
  std::vector<double> metrics;    // [realisation][metric], NaN rows for skipped ones
  std::vector<double> baseWells;  // the base job's well values
  std::string units;              // "m, d, mg/L" or "" for an input file
  std::string concentrationUnit;  // "mg/L" or ""
  std::string dischargeUnit;      // a site job's control planes: "mg/d"
  /// A job with a [time] origin: the CSVs give each time's date after it.
  std::optional<jobs::JobClock> clock;
};

std::string samplesCsv(const RunRecord& run);
std::string wellsCsv(const RunRecord& run, const ValueStatistics& wells);
std::string metricsCsv(const RunRecord& run);
/// A site job's wells.csv and planes.csv (Outputs::site()).
std::string siteWellsCsv(const RunRecord& run, const ValueStatistics& values);
std::string planesCsv(const RunRecord& run, const ValueStatistics& values);
/// Spearman's rank correlation of each varied value (rows) with each metric.
struct SensitivityTable {
  std::vector<std::string> parameters, metrics;
  std::vector<std::vector<double>> rho;  // [parameter][metric]
};
SensitivityTable sensitivityTable(const RunRecord& run);
std::string sensitivityCsv(const SensitivityTable& table);
std::string summaryText(const RunRecord& run, const ValueStatistics& wells);
/// numpy's .npy format, version 1.0: float64, C order, the given shape.
std::string npyFile(const std::vector<double>& values, const std::vector<std::size_t>& shape);

}  // namespace plumex::mc
