// `plumex run`: one job run without a prompt, in a temporary folder beside the
// job, its complete set of files put in place only when the run finishes: the
// programs' files, the results file JOB.nc (the run's doubles, NetCDF-4) and
// the provenance record JOB.run.json, which holds the digest of every other.
//
// The input is read once (a regular file of at most tooling::MAXINPUTBYTES),
// and those bytes are what the run reads and what the record's digest is of.
// A TOML job's JOB.INP is made in the temporary folder and goes into place
// with the rest of the set. The set goes into place file by file, each by an
// exchange of names with the earlier file; a failure part way puts the earlier
// files back, and a kill part way leaves a set whose record the other files do
// not match, which the readers refuse (post::checkResultSet).
//
// A run that fails leaves the previous complete results as they were; what it
// wrote (the listing as the program writes it) is kept in the folder
// JOB.failed beside the job, which the next successful run removes. The
// temporary folder is a tooling::WholeFolder of that target, so a run killed
// outright leaves a temporary that the next run removes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plumex/results.hpp"
#include "plumex/site.hpp"
#include "run/job_translation.hpp"

namespace plumex::post {

struct RunRequest {
  std::filesystem::path input;  // JOB.INP (or the stem JOB); for a TOML job, where its JOB.INP goes
  int program = 0;              // 1 .. 4
  std::string commandLine;      // for the provenance record
  bool progress = false;        // show a progress line on `progress` (below)
  // A TOML job: its file and text as read, the input derived from it (which
  // goes into place with the results), and the derived values, for the record.
  std::filesystem::path jobFile;
  std::string jobFileText;
  std::optional<std::string> inputText;
  std::vector<jobs::DerivedValue> derived;
  std::vector<jobs::TypedValue> typed;  // values typed in a unit other than the job's
  JobLabels labels;                     // the job's names and units, for JOB.nc (a TOML job's)
  // A site job of the TOML job `jobFile`: evaluated in memory, its set is
  // JOB.nc, JOB_wells.csv and JOB_planes.csv (as it has wells and planes) and
  // JOB.run.json; the programs' files and JOB.INP of an earlier run of the
  // job leave with the earlier set.
  std::optional<SiteJob> site;
  std::string dischargeUnit;  // "mg/d", for JOB_planes.csv
};

struct WrittenFile {
  std::filesystem::path path;
  std::uintmax_t bytes = 0;
  std::string sha256;
};

struct RunSummary {
  std::vector<WrittenFile> files;  // in place, JOB.run.json last
  double seconds = 0;
};

// Runs the job. Warnings go to `warnings` as they are found ("plumex: warning:
// ..."), the progress line (when asked for) to `progress`. Throws
// tooling::Failure: status 1 when a check or the input's reader refuses the
// job, or the input is too large; 2 for a missing input, or a name of the set
// (or JOB.failed) that holds something plumex does not replace, before any
// work; 4 when a file cannot be read or written; 128 + n when signal n
// interrupted the run.
RunSummary runJob(const RunRequest& request, std::ostream& warnings, std::ostream& progress);

}  // namespace plumex::post
