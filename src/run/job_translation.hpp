// TOML jobs for `plumex run` and `plumex new`: a TOML job is derived into the
// input file the programs read (JOB.INP beside JOB.toml), which is then run
// exactly; the values derived from site parameters are shown by --explain and
// kept in the provenance record, with the TOML text as it was run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_definition.hpp"
#include "plumex/results.hpp"

namespace plumex::post {

struct TranslatedJob {
  std::filesystem::path input;  // JOB.INP beside the TOML file, where the run puts it
  std::string inputText;        // its records, each ending in CR LF
  std::string jobFileText;      // the TOML job's bytes, read once: those that were translated
  int program = 0;
  std::vector<jobs::DerivedValue> derived;
  std::vector<jobs::TypedValue> typed;  // values typed in a unit other than the job's
  JobLabels labels;                     // its title, units and well names, for the results file
  // A site job (jobs::JobDefinition::isSiteJob), evaluated in memory: no
  // input file is made (inputText empty), and discharges are in dischargeUnit.
  std::optional<SiteJob> site;
  std::string dischargeUnit;
};

// Reads JOB.toml (a regular file of at most tooling::MAXINPUTBYTES, read once)
// and derives the job and the text of JOB.INP. Writes nothing: JOB.INP goes
// into place with the run's results, only when the run succeeds. Throws
// tooling::Failure: status 1 for a job file that is refused (the message names
// the file, the line and the key) or too large, 2 for one that is missing or
// is not a file, 4 when it cannot be read.
TranslatedJob translateTomlJob(const std::filesystem::path& toml);

// One line per derived value: "V = 0.5 m/d   V = K i / n   (K = 5 m/d, ...)";
// then each value typed in a unit other than the job's, as typed and in the
// job's unit: "  aquifer.hydraulic_conductivity = 8 m/d (2922 m/yr)".
std::string explainText(const std::vector<jobs::DerivedValue>& derived,
                        const std::vector<jobs::TypedValue>& typed = {});

// Writes the commented template of a TOML job for `program` as `file` (".toml"
// added when it has no extension), whole or not at all; refuses to overwrite a
// file (status 2). Returns the file's name. Throws tooling::Failure (status 4
// when it cannot be written).
std::filesystem::path writeJobTemplate(std::filesystem::path file, int program);

}  // namespace plumex::post
