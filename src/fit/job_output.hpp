// The fitted job, ready to run: JOB_fit.INP (the programs' input file of the
// job with the estimates) and, for a TOML job, JOB_fit.toml (the job's own
// file with the estimated keys replaced, in the job's units).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fit/calibration.hpp"
#include "fit/job_model.hpp"
#include "jobs/job_definition.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::fit {

/// JOB_fit.INP (unless `inputFile` is false: a site job, which no input file
/// holds) and, for a TOML job, JOB_fit.toml (from the job's text as it was
/// read) with the estimates, written into `folder`. A key may name an entry of
/// a list of tables: "species[2].half_life".
void writeFittedJob(const JobFile& job, const std::filesystem::path& jobFile, const std::vector<std::string>& keys,
                    const std::vector<Estimate>& estimates, tooling::WholeFolder& folder, bool inputFile = true);

/// JOB_fit.INP of program 4 with the histogram (starts, concentrations).
void writeHistoryJob(const Job& base, const std::filesystem::path& jobFile, const std::vector<double>& starts,
                     const std::vector<double>& concentrations, tooling::WholeFolder& folder);

}  // namespace plumex::fit
