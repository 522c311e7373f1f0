// The TOML job behind a finished job, as it was run: the products that show
// the job's names, units and values (report, info --standard, plot, export
// --gis) take them from what the run recorded, not from a JOB.toml edited
// after the run.
//
// `plumex run` keeps in JOB.run.json the SHA-256 of the TOML job it ran
// ("job": {"sha256": ...}, or "jobFileSha256") and, from this version on, its
// text ("jobFileText", or "job": {"text": ...}). With the text, the job is
// read from it; JOB.toml is only compared with the sum, and a JOB.toml that no
// longer matches brings one warning. Without the text (an older run), JOB.toml
// is read as before, with a warning when its sum is not the recorded one.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "jobs/job_definition.hpp"

namespace plumex::jobs {

struct JobAsRun {
  std::optional<JobDefinition> definition;  // none: the job was not made from a TOML job
  bool fromRecord = false;                  // read from the copy in JOB.run.json
  bool changed = false;                     // JOB.toml is not the file the run read (changed or removed since)
};

/// The TOML job of the job stem `stem` as it was run; see above. Writes at
/// most one line to `warnings` ("plumex: warning: ..."). Throws
/// JobFileError for a TOML job its reader refuses (JOB.toml, or the copy
/// named after it), tooling::Failure with status 2 for a JOB.run.json that is no JSON,
/// and tooling::Failure for a JOB.run.json or JOB.toml that is not a regular
/// file (status 2) or cannot be read (status 4).
JobAsRun jobAsRun(const std::string& stem, std::ostream& warnings);

/// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Text(std::string_view bytes);

}  // namespace plumex::jobs
