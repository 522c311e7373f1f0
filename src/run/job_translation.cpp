/*
 * Turns a TOML job into what a run needs, writing no file except a new template. translateTomlJob
 * reads the job once and fills a TranslatedJob, explainText renders its derived and typed values
 * as text, and writeJobTemplate creates a new job file from the program's template.
 */
#include "run/job_translation.hpp"

#include <cstdio>
#include <stdexcept>

#include "jobs/job_definition.hpp"
#include "jobs/job_template.hpp"
#include "plumex/plumex.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::post {

namespace fs = std::filesystem;

TranslatedJob translateTomlJob(const fs::path& toml) {
  TranslatedJob translated;
  translated.jobFileText = tooling::readRegularFile(toml, "job file");
  // Only std::invalid_argument from parsing or deriving becomes a status-1 refusal prefixed with
  // the file name; failures of the read above keep their own status.
  try {
    const jobs::JobDefinition definition = jobs::JobDefinition::fromTomlText(translated.jobFileText, toml);
    const Job job = definition.derive();
    translated.program = job.program;
    translated.labels = definition.labels();
    translated.derived = definition.derivedValues();
    translated.typed = definition.typedValues();
    // A site job leaves inputText empty, so no JOB.INP text is derived for it.
    if (definition.isSiteJob()) {
      translated.site = definition.siteJob();
      translated.dischargeUnit = definition.dischargeUnit();
    } else {
      translated.inputText = inputFileText(job);
    }
  } catch (const std::invalid_argument& e) {
    tooling::refuse(toml.string() + ": " + e.what());
  }
  // The path is copied before replace_extension, so "dir/JOB.toml" gives "dir/JOB.INP" and `toml`
  // is left unchanged.
  translated.input = fs::path(toml).replace_extension(".INP");
  return translated;
}

std::string explainText(const std::vector<jobs::DerivedValue>& derived, const std::vector<jobs::TypedValue>& typed) {
  std::string out;
  for (const jobs::DerivedValue& d : derived) {
    char value[64];
    // %.6g keeps six significant digits: 0.5 gives "0.5", 1234567 gives "1.23457e+06".
    std::snprintf(value, sizeof value, "%.6g", d.value);
    out += d.name + " = " + value + (d.unit.empty() ? "" : " " + d.unit) + "   " + d.formula;
    if (!d.inputs.empty()) out += "   (" + d.inputs + ")";
    out += '\n';
  }
  if (derived.empty()) out += "No value is derived: the job gives every value directly.\n";
  if (!typed.empty()) out += "Typed in a unit other than the job's:\n";
  for (const jobs::TypedValue& v : typed) out += "  " + v.key + " = " + jobs::shownAsTyped(v) + "\n";
  return out;
}

fs::path writeJobTemplate(fs::path file, int program) {
  if (program < 1 || program > 4) tooling::usageFailure("--program must be 1, 2, 3 or 4");
  if (!file.has_extension()) file += ".toml";
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link also counts as existing; with `ec`,
  // an error from the query counts as absent.
  if (fs::exists(fs::symlink_status(file, ec))) {
    tooling::usageFailure(file.string() + " exists already; it is not overwritten");
  }
  tooling::writeWholeFile(file, jobs::jobTemplate(program));
  return file;
}

}  // namespace plumex::post
