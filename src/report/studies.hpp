// What a Monte Carlo run (a U.mc folder of `plumex mc`) and a calibration (an
// F.fit folder of `plumex fit`) add to a report: their findings, read from the
// files they wrote and rounded for reading, and their PNG figures placed
// inline. Throws tooling::Failure: status 2 for a part that is not a regular
// file, 4 for one that cannot be read.
#pragma once

#include <filesystem>
#include <string>

#include "report/reading.hpp"

namespace plumex::report {

/// The findings of a Monte Carlo results folder: per well (and species) and
/// per control plane the largest probability of exceeding each threshold, the
/// percentile band at the median's peak, and the varied values ranked by
/// their largest rank correlation with a metric; then summary.txt.
struct StudyUnits {
  std::string concentration, discharge;  // "mg/L", "mg/d"; empty when not known
};
std::string monteCarloFindings(const std::filesystem::path& folder, const ReadingClock& clock, const StudyUnits& units);

/// The findings of a calibration folder: the estimates with their 95 %
/// intervals (estimates.csv), then its report (report.txt) as written.
std::string fitFindings(const std::filesystem::path& folder);

/// Every PNG of `folder`, in the order of their names, as <figure> elements
/// holding the image inline (a data: URL); ids "figure-PREFIX-NAME".
std::string folderFigures(const std::filesystem::path& folder, const std::string& prefix);

/// `bytes` in base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);

}  // namespace plumex::report
