/*
 * Detects a job file given to mc or fit where the file that names a job belongs, and builds the
 * one-line message that says so. jobFileSlip first checks the file name for an .INP extension in
 * any letter case. Only when that fails does it parse the text as TOML and look at its top-level
 * keys.
 */
#include "jobs/file_kinds.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>

#include "tooling/text.hpp"

namespace plumex::jobs {
namespace {

bool isInputFileName(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // Upper-casing the extension lets ".inp" and ".Inp" match ".INP" too.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension == ".INP";
}

// A TOML text whose top level holds a job's tables and no `job` key.
bool isTomlJob(std::string_view text) {
  toml::table t;
  try {
    t = toml::parse(text);
  } catch (const toml::parse_error&) {
    return false;
  }
  // A top-level `job` key marks the expected file, one that names a job, so it is never reported
  // as a slip even when it also holds a job's tables.
  if (t.contains("job")) return false;
  for (const char* key : {"aquifer", "source", "sources", "species", "grid", "distribution", "units"}) {
    if (t.contains(key)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> jobFileSlip(const std::filesystem::path& file, std::string_view text,
                                       std::string_view command) {
  const bool input = isInputFileName(file);
  if (!input && !isTomlJob(text)) return std::nullopt;
  const std::string name = tooling::printable(file.filename().string());
  const std::string kind = input ? " is the input file of a job" : " is a job file";
  // Reading an input file also needs its program number, so the hint for an input file adds
  // "program = N".
  const std::string names = "job = \"" + name + "\"" + (input ? ", program = N" : "");
  if (command == "mc") {
    return name + kind + "; plumex mc reads an uncertainty file that names it: " + names +
           ", and the [parameters] that vary (see docs/mc.md)";
  }
  return name + kind + "; plumex fit reads a fit file that names it: " + names +
         ", observations = \"OBS.csv\" and the [estimate] (see docs/fit.md)";
}

}  // namespace plumex::jobs
