// The HTML report of a finished job: one self-contained file JOB_report.html
// beside the job, readable offline, ordered for a reader who signs it: a title
// block (site, job, dates, version), the findings (per receptor and species
// the first and last exceedance of the standard and the peak; the plume's
// length, width and area; with a Monte Carlo results folder its probabilities,
// percentile bands and sensitivity ranking; with a calibration folder its
// estimates and intervals), the figures (plot's, then the Monte Carlo and
// calibration figures) as inline PNG, the method (docs/model.md), the input as
// typed, the accuracy check, and the run's provenance record last, folded.
// Numbers are rounded for reading (report/reading.hpp); the CSV files keep full
// precision. Missing optional parts are named as missing, never left out
// silently.
#pragma once

#include <string>

#include "check/check.hpp"
#include "figures/plots.hpp"
#include "jobs/job_as_run.hpp"
#include "plumex/results.hpp"

namespace plumex::report {

using jobs::JobAsRun;
using jobs::jobAsRun;

struct ReportOptions {
  post::PlotOptions figures;  // units, standards, scales, site; the format and folder are the report's own
  bool check = true;          // run the accuracy check (it takes two to four times the job's run)
  post::CheckOptions checkOptions;
  std::string monteCarlo;  // a Monte Carlo results folder (U.mc); default JOB.mc beside the job
  std::string fit;         // a calibration results folder (F.fit); none by default
};

/// Writes JOB_report.html for the job stem `stem` (a folder in front allowed)
/// from the job's `results` and returns its name; the input table shows the
/// TOML job as run (`job`, see jobs/job_as_run.hpp). The file is written whole or not at all
/// (tooling/whole_files.hpp). Throws tooling::Failure naming the file: status
/// 2 for a missing or unfitting result file, for a report's place or a part
/// beside the job that is not a regular file, and for a --mc or --fit folder
/// without its summary.txt or estimates.csv; 4 for a file that cannot be read
/// or written.
std::string writeReport(const Results& results, const std::string& stem, const ReportOptions& options,
                        const JobAsRun& job);
/// The same with the results read here (readResults; its ResultsError as the
/// tooling::Failure of its status).
std::string writeReport(const std::string& stem, const ReportOptions& options, const JobAsRun& job);
/// The same with the job as run read here too (its warnings are dropped).
std::string writeReport(const std::string& stem, const ReportOptions& options);

/// The figure options with what the job states: for a job made from a TOML
/// job, its units as run (over those of --units) and its well names; for a
/// site job its sources and species' standards (PlotOptions::siteJob).
post::PlotOptions withJobDetails(const JobAsRun& job, post::PlotOptions options);

}  // namespace plumex::report
