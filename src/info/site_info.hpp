// `plumex info` on a site job's results: the job's lines once, then per
// species its summary and its metrics against its own standard (or the
// --standard given), its wells (a screened well named with "screen B-T m"),
// and per control plane each species' peak discharge and its time. A species'
// files are those of a one-species job whose stem is STEM_SPECIES
// (tooling::fileNamePart): STEM_PCE_metrics.csv, STEM_PCE_wells.csv.
// Thread-safety: plain functions; the files are written whole or not at all.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plumex/results.hpp"

namespace plumex::post {

/// Whether `results` are a site job's: no quantity "concentration" (species),
/// or screened wells, or control planes.
bool isSiteResults(const Results& results);

/// The stem of the files of quantity `quantity` of `results`: STEM_SPECIES,
/// or `stem` itself for a site job without species (its one quantity
/// "concentration").
std::string speciesStem(const Results& results, const std::string& stem, std::size_t quantity);

/// Quantity `quantity` of `results` as the results of a one-species job: the
/// same job, wells, times, grid, screens and planes, and that one quantity,
/// named "concentration", which every product of a one-species job shows.
/// std::out_of_range for a quantity that is not there.
Results speciesResults(const Results& results, std::size_t quantity);

/// Per well, "screen 2-8 m" for a screened well (the job's length unit), ""
/// for a point well.
std::vector<std::string> screenNotes(const Results& results);

/// One control plane's largest discharge of one species over the planes'
/// times (NaN without any), and the last time it holds (metrics::wellMetrics).
struct PlanePeak {
  std::string plane, species;
  double discharge = 0, time = 0;
};
/// Per plane and species, planes first.
std::vector<PlanePeak> planePeaks(const Results& results);

struct SiteInfoOptions {
  std::optional<double> above;           // the summary's threshold (default: 1% of the species' largest)
  std::vector<double> standards;         // --standard: every species against these
  std::vector<double> speciesStandards;  // [quantity]: its own standard, NaN for none
  std::vector<std::string> wellNames;    // in input order; "1", "2", ... when empty
  std::string dischargeUnit;             // "mg/d"; empty when not known
};

/// The standards quantity `quantity` is measured against: options.standards
/// when given, else its own standard, else none.
std::vector<double> standardsOf(const SiteInfoOptions& options, std::size_t quantity);

/// Prints the site job's information to `out`, the warnings of extents that
/// reach the grid's edge to `warnings`, and writes the metrics files of each
/// species that has a standard; returns their names. Every file's place is
/// checked before any is written. Throws tooling::Failure: status 2 when a
/// file's place is not a regular file, 4 when a file cannot be written.
std::vector<std::string> writeSiteInfo(const Results& results, const std::string& stem, const SiteInfoOptions& options,
                                       std::ostream& out, std::ostream& warnings);

}  // namespace plumex::post
