// `info --standard`: the numbers a report states, per distribution time and
// standard (plume length, width, area, whether the grid cuts them) and per well
// and standard (peak, time of peak, first and last time above), printed and
// written to JOB_metrics.csv and JOB_wells.csv beside the job.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "metrics/plume_metrics.hpp"
#include "plumex/results.hpp"

namespace plumex::post {

/// The concentrations along the centre line (y = 0, height z) at time t, for
/// the exact plume length; the command makes them with the library.
using CentreLine = std::function<metrics::LineProfile(double t, double z)>;

struct MetricsOptions {
  std::vector<double> standards;
  std::vector<std::string> wellNames;  // in input order; "1", "2", ... when empty
  std::vector<std::string> wellNotes;  // printed after a well's name ("screen 2-8 m"), or empty
  CentreLine exact;                    // set: also the exact centre-line length
  std::optional<double> z;             // its height (default: the middle of the patch)
};

/// The metrics of the quantity "concentration" of `results` as the CSV texts
/// of STEM_metrics.csv and STEM_wells.csv (tooling/csv.hpp), the lines
/// printed for them and the warnings of the extents that reach the grid's edge.
struct MetricsTables {
  std::string plumeCsv, wellsCsv;
  std::string plumeLines, wellLines, warnings;
};
MetricsTables metricsTables(const Results& results, const MetricsOptions& options);

/// The metrics of the quantity "concentration" of `results`, from its doubles.
/// Prints them to `out`, a warning per extent that reaches the grid's
/// edge to `warnings` ("plumex: warning: ..."), and writes STEM_metrics.csv and
/// STEM_wells.csv, each whole or not at all (tooling/whole_files.hpp; the well
/// names as text cells of tooling/csv.hpp). Returns the names of the files
/// written. Throws tooling::Failure: status 2 when a file's place is not a
/// regular file (before either is written), 4 when a file cannot be written.
std::vector<std::string> writePlumeReport(const Results& results, const std::string& stem,
                                          const MetricsOptions& options, std::ostream& out, std::ostream& warnings);

/// The warning for one extent: "at time 1095 the plume above 0.005 reaches
/// XMAX = 200: extend the grid" (several edges listed, the last after "and").
std::string edgeWarning(double time, double standard, unsigned edges, const GridAxes& grid);

}  // namespace plumex::post
