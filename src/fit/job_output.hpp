// The fitted job, ready to run: JOB_fit.INP (the programs' input file of the
// job with the estimates) and, for a TOML job, JOB_fit.toml (the job's own
// file with the estimated keys replaced, in the job's units). And the unit
// responses of a release history.
#pragma once

#include <Eigen/Dense>
#include <filesystem>
#include <string>
#include <vector>

#include "fit/calibration.hpp"
#include "fit/result_folder.hpp"
#include "jobs/job_spec.hpp"

namespace plumex::fit {

void writeFittedJob(jobs::JobSpec spec, const std::filesystem::path& jobFile, const std::vector<std::string>& keys,
                    const std::vector<Estimate>& estimates, ResultFolder& folder);

/// JOB_fit.INP of program 4 with the histogram (starts, concentrations).
void writeHistoryJob(const Job& base, const std::filesystem::path& jobFile, const std::vector<double>& starts,
                     const std::vector<double>& concentrations, ResultFolder& folder);

/// The job as a specified histogram (program 4) with the given steps and
/// levels; the transport values are the base job's.
Job histogramJob(const Job& base, const std::vector<double>& starts, const std::vector<double>& levels);

/// G(i, k): the concentration at observation i of a source that is 1 during
/// step k (from starts[k] to starts[k + 1], the last without end) and 0 else.
Eigen::MatrixXd unitResponses(const Job& base, const std::vector<double>& starts, const Observations& observations);

}  // namespace plumex::fit
