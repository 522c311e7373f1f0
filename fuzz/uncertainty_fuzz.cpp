// Fuzzes the reader of `plumex mc`'s uncertainty file. The bytes before the
// first NUL are the uncertainty file's text, those after it the CSV file that
// every csv = "FILE" of an empirical distribution reads (an input without a
// NUL is both). The file is read as a run reads it: its header, then the whole
// file against the units of a bundled example job (LANDFILL.toml for a TOML
// job, for program = N the example input file of program N), through the
// run's own units oracle. Nothing may crash; every refusal is a
// tooling::Failure of status 1 whose message is one printable line of UTF-8
// that begins with the file's name ("U.toml:") or a CSV file's, never with a
// line 0. Accepted files
// hold what the reader allows: finite thresholds >= 0, distributions that pass
// their check with finite parameters, keys the job has, rank correlations
// strictly between -1 and 1 between parameters that vary, one digest per CSV
// file read.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/job_definition.hpp"
#include "mc/realisations.hpp"
#include "mc/uncertainty_file.hpp"
#include "tooling/failure.hpp"
#include "tooling/text.hpp"

using namespace plumex;
using namespace plumex::mc;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The example jobs, read once: [0] the TOML job, [N] the input file of program N.
const std::vector<jobs::JobDefinition>& exampleJobs() {
  static const std::vector<jobs::JobDefinition> jobs = [] {
    const std::filesystem::path examples = PLUMEX_EXAMPLES;
    std::vector<jobs::JobDefinition> loaded{jobs::JobDefinition::fromToml(examples / "LANDFILL.toml")};
    for (const char* name : {"LANDFILL.INP", "TANKLEAK.INP", "LAGOON.INP", "PLANT.INP"})
      loaded.push_back(jobs::JobDefinition::fromInput(examples / name, static_cast<int>(loaded.size())));
    return loaded;
  }();
  return jobs;
}

// "U.toml:" or "NAME:" with a line that is not 0 (or none: "U.toml: ...").
bool beginsWithFile(std::string_view message, const std::string& name) {
  return message.starts_with(name + ":") && !message.starts_with(name + ":0:");
}

void checkRefusal(const tooling::Failure& error, const std::vector<std::string>& csvNames) {
  const std::string_view message = error.what();
  check(tooling::isUtf8(message));
  for (const char c : message) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  // A job file given where the uncertainty file belongs is a usage slip, said as such.
  if (message.starts_with("U.toml is a job file;")) {
    check(error.status() == tooling::USAGESTATUS);
    return;
  }
  check(error.status() == 1);
  bool named = beginsWithFile(message, "U.toml");
  for (const std::string& name : csvNames) named = named || beginsWithFile(message, name);
  check(named);
}

void checkAcceptedDistribution(const Distribution& d) {
  check(mc::checkDistribution(d).empty());
  check(std::isfinite(d.a) && std::isfinite(d.b) && std::isfinite(d.c));
  // Infinite ends of a normal or lognormal mean "not truncated", as the reader leaves them.
  check(d.lower < d.upper);
  check(std::all_of(d.values.begin(), d.values.end(), [](double v) { return std::isfinite(v); }));
  check(std::is_sorted(d.values.begin(), d.values.end()));
  const Support s = support(d);
  check(s.lower <= s.upper);
}

void checkAccepted(const UncertaintyInput& u, const JobUnitsOracle& job, std::size_t csvReads) {
  check(u.realisations >= 1);
  check(u.program >= 0 && u.program <= 4 && (u.program == 0) == (u.job.extension() == ".toml"));
  check(u.thresholds.size() == u.thresholdTexts.size());
  for (const double t : u.thresholds) check(std::isfinite(t) && t >= 0);
  for (const UncertainParameter& p : u.parameters) {
    check(p.line > 0 && job.has(p.key) && (p.ratioTo.empty() || (job.has(p.ratioTo) && p.ratioTo != p.key)));
    checkAcceptedDistribution(p.distribution);
  }
  for (const RankCorrelation& c : u.correlations) {
    check(c.first < u.parameters.size() && c.second < u.parameters.size() && std::abs(c.rho) < 1);
    check(u.parameters[c.first].distribution.kind != DistributionKind::constant);
    check(u.parameters[c.second].distribution.kind != DistributionKind::constant);
  }
  check(u.csvFiles.size() == csvReads);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::string_view text = bytes.substr(0, nul);
  const std::string csv(nul == std::string_view::npos ? bytes : bytes.substr(nul + 1));
  std::vector<std::string> csvNames;  // as the reader shows them
  const CsvBytes csvBytes = [&](const std::filesystem::path& path) {
    csvNames.push_back(tooling::printable(path.string(), 4096));
    return csv;
  };
  try {
    const UncertaintyInput header = readUncertaintyHeaderText("U.toml", std::string(text));
    const JobUnitsOracle job = unitsOracle(exampleJobs().at(static_cast<std::size_t>(header.program)));
    const UncertaintyInput uncertainty = readUncertaintyFile(header, job, csvBytes);
    checkAccepted(uncertainty, job, csvNames.size());
  } catch (const tooling::Failure& error) {
    checkRefusal(error, csvNames);
  }
  return 0;
}
