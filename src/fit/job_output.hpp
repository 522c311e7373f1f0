// The fitted job, ready to run: JOB_fit.INP (the programs' input file of the
// job with the estimates) and, for a TOML job, JOB_fit.toml (the job's own
// file with the estimated keys replaced, in the job's units).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fit/calibration.hpp"
#include "fit/result_folder.hpp"
#include "jobs/job_definition.hpp"

namespace plumex::fit {

void writeFittedJob(jobs::JobDefinition definition, const std::filesystem::path& jobFile, const std::vector<std::string>& keys,
                    const std::vector<Estimate>& estimates, ResultFolder& folder);

/// JOB_fit.INP of program 4 with the histogram (starts, concentrations).
void writeHistoryJob(const Job& base, const std::filesystem::path& jobFile, const std::vector<double>& starts,
                     const std::vector<double>& concentrations, ResultFolder& folder);

}  // namespace plumex::fit
