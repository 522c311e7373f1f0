// The texts of a calibration's result files: estimates.csv, residuals.csv and
// report.txt. The CSV files are written by tooling::CsvTable (RFC 4180; a name
// a spreadsheet would take for a formula gets an apostrophe in front); their
// numbers have 17 significant digits (they read back as the same doubles).
// The report rounds for reading.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fit/calibration.hpp"
#include "fit/least_squares.hpp"
#include "fit/observations.hpp"
#include "fit/release_history.hpp"
#include "jobs/dates.hpp"

namespace plumex::fit {

/// What the report says about the run besides the numbers.
struct ReportContext {
  std::string version;  // "2.1"
  std::string fitFile, jobFile, observationsFile;
  std::vector<std::string> keys;   // the job's key of each estimated value
  std::vector<std::string> units;  // the job's unit of each ("" for none)
  /// Each estimate's initial value as the fit file gives it ("8 m/d"), or
  /// none: an estimate whose initial has another unit than the job's is also
  /// given in that unit.
  std::vector<std::string> initialTexts;
  std::string concentrationUnit;  // "" when the job does not say
  ResidualModel residuals;
  int starts = 1;
  unsigned long long seed = 1;
};

/// name,estimate,se,lower95,upper95,initial,min,max
std::string estimatesCsv(const Calibration& c, const std::vector<Parameter>& parameters);

/// line,well,x,y,z,time,observed,nondetect,modelled,weight,residual
/// line,well[,species],x,y,z,time,observed,nondetect,modelled,weight,residual:
/// the column "species" with `bySpecies` (a site job with [[species]]); z
/// empty for a screened well (NaN: its value is the screen's mean).
/// With `clock` (a job with a [time] origin) a column "date" after "time".
std::string residualsCsv(const Calibration& c, const Observations& o, bool bySpecies = false,
                         const std::optional<jobs::JobClock>& clock = std::nullopt);

std::string reportText(const Calibration& c, const std::vector<Parameter>& parameters, const Observations& o,
                       const ReportContext& context);

/// The release history: step,start,end,concentration,se,lower95,upper95
/// (end empty for the open last step).
std::string historyCsv(const HistoryEstimate& h, const std::vector<double>& starts);

std::string historyReportText(const HistoryEstimate& h, const std::vector<double>& starts, const Observations& o,
                              const ReportContext& context);

/// lambda,misfit,roughness,gcv
std::string lcurveCsv(const HistoryEstimate& h);

/// %.17g
std::string full(double value);

}  // namespace plumex::fit
