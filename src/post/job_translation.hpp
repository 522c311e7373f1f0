// TOML jobs for `plumex run` and `plumex new`: a TOML job is derived into the
// input file the programs read (JOB.INP beside JOB.toml), which is then run
// exactly; the values derived from site parameters are shown by --explain and
// kept in the provenance record.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plumex::post {

// A value computed from others, with its formula and inputs.
struct DerivedLine {
  std::string name;
  double value = 0;
  std::string unit, formula, inputs;
};

struct TranslatedJob {
  std::filesystem::path input;  // JOB.INP, written beside the TOML file
  int program = 0;
  std::vector<DerivedLine> derived;
};

// Reads JOB.toml, derives the job and writes JOB.INP (records ending in CR LF)
// beside it. Throws CommandFailure: REFUSEDSTATUS for a job file that is
// refused (the message names the file, the line and the key), USAGESTATUS for
// a missing one or one that is no regular file (a folder, a FIFO),
// IOFAILURESTATUS when it cannot be read or JOB.INP cannot be written.
TranslatedJob translateTomlJob(const std::filesystem::path& toml);

// One line per derived value: "V = 0.5 m/d   V = K i / n   (K = 5 m/d, ...)".
std::string explainText(const std::vector<DerivedLine>& derived);

// Writes the commented template of a TOML job for `program` as `file` (".toml"
// added when it has no extension); refuses to overwrite a file. Returns the
// file's name.
std::filesystem::path writeJobTemplate(std::filesystem::path file, int program);

}  // namespace plumex::post
