/*
 * Turns a TOML job into the input file the programs read, explains its derived values, and writes
 * new job templates. translateTomlJob derives the job, copies each derived value into a
 * DerivedLine for the provenance record, then writes JOB.INP through writeText. Errors from the
 * job reader become a CommandFailure carrying an exit status.
 */
#include "post/job_translation.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "jobs/job_definition.hpp"
#include "jobs/job_template.hpp"
#include "plumex/plumex.hpp"
#include "post/job_run.hpp"

namespace plumex::post {
namespace {

namespace fs = std::filesystem;

// Writes `text` as `path` under a temporary name renamed when complete.
void writeText(const fs::path& path, const std::string& text) {
  // The text goes to PATH.partial first and is renamed over the target only after a successful
  // flush, so an existing file is replaced only by a complete one.
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw CommandFailure(IOFAILURESTATUS, "cannot write " + path.string());
    }
  }
  std::error_code ec;
  fs::rename(partial, path, ec);
  if (ec) throw CommandFailure(IOFAILURESTATUS, "cannot write " + path.string() + ": " + ec.message());
}

}  // namespace

TranslatedJob translateTomlJob(const fs::path& toml) {
  TranslatedJob translated;
  std::string text;
  try {
    const jobs::JobDefinition definition = jobs::JobDefinition::fromToml(toml);
    const Job job = definition.derive();
    translated.program = job.program;
    for (const jobs::DerivedValue& d : definition.derivedValues()) {
      translated.derived.push_back({d.name, d.value, d.unit, d.formula, d.inputs});
    }
    text = inputFileText(job);
  } catch (const jobs::JobFileError& e) {  // missing or no file 2, refused 1, unreadable 4
    // The reader's own status becomes the exit status, and its message becomes the one-line stop.
    throw CommandFailure(e.status(), e.what());
  } catch (const std::invalid_argument& e) {
    // An invalid_argument raised while deriving counts as a refused job, and the TOML file's name
    // is put in front of its message.
    throw CommandFailure(REFUSEDSTATUS, toml.string() + ": " + e.what());
  }
  // JOB.toml becomes JOB.INP beside it. The file is written after the try block, so a write
  // failure keeps the IOFAILURESTATUS set by writeText.
  translated.input = fs::path(toml).replace_extension(".INP");
  writeText(translated.input, text);
  return translated;
}

std::string explainText(const std::vector<DerivedLine>& derived) {
  std::string out;
  for (const DerivedLine& d : derived) {
    char value[64];
    // "%.6g" keeps six significant digits: value 0.5 with unit "m/d" gives "V = 0.5 m/d", then the
    // formula and, when there are any, the inputs in parentheses.
    std::snprintf(value, sizeof value, "%.6g", d.value);
    out += d.name + " = " + value + (d.unit.empty() ? "" : " " + d.unit) + "   " + d.formula;
    if (!d.inputs.empty()) out += "   (" + d.inputs + ")";
    out += '\n';
  }
  if (derived.empty()) out += "No value is derived: the job gives every value directly.\n";
  return out;
}

fs::path writeJobTemplate(fs::path file, int program) {
  if (program < 1 || program > 4) throw CommandFailure(USAGESTATUS, "--program must be 1, 2, 3 or 4");
  // "site" becomes "site.toml", while "site.txt" keeps its extension; the existence check then
  // runs on that final name.
  if (!file.has_extension()) file += ".toml";
  if (fs::exists(file)) throw CommandFailure(USAGESTATUS, file.string() + " exists already; it is not overwritten");
  writeText(file, jobs::jobTemplate(program));
  return file;
}

}  // namespace plumex::post
