// The report's findings, computed from the results with the metrics of
// src/metrics (as `plumex info` computes them): per receptor (a well, a
// screened well, a control plane) and species, when the standard is first and
// last exceeded and the peak with its time; per species, standard and
// distribution time, the plume's length, width and area. Numbers rounded for
// reading, times as dates when the job has a [time] origin.
#pragma once

#include <string>
#include <vector>

#include "plumex/results.hpp"

namespace plumex::report {

struct FindingsInput {
  JobLabels labels;  // the units, names and time origin the tables show
  /// Per quantity, the standards it is measured against (empty: none).
  std::vector<std::vector<double>> standards;
  std::string dischargeUnit;  // "mg/d"; empty when not known
};

/// <section id="findings">, its tables and the notes of what has no standard.
std::string findingsSection(const Results& results, const FindingsInput& input);

}  // namespace plumex::report
