// Fuzzes the TOML job reader: the bytes are a TOML job's text, read as `plumex
// run` reads it (JobDefinition::fromTomlText: the count of its lists, the
// parser, the keys, units and ranges), derived into the programs' values, and,
// where the library's checks pass, written as the input file of its program.
// Nothing may crash; and every refusal is a JobFileError of status 1 whose
// message is one printable line that begins with the file's name, never with
// a line 0 ("JOB.toml:0:"). Accepted jobs hold what the reader allows: finite
// values, at most 10 wells, 10 distribution times and 500 history steps, and
// a title of at most 80 bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "jobs/job_definition.hpp"
#include "plumex/plumex.hpp"

using namespace plumex;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkRefusal(const jobs::JobFileError& error) {
  const std::string_view message = error.what();
  check(error.status() == 1);
  check(message.starts_with("JOB.toml:") && !message.starts_with("JOB.toml:0:"));
  for (const char c : message) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

void checkAccepted(const jobs::JobDefinition& definition, const Job& job) {
  const ProblemData& p = job.values;
  check(p.TITLE.size() == 80);
  check(p.NOBS >= 0 && p.NOBS <= 10 && p.NTIMES >= 0 && p.NTIMES <= 10 && p.NHIST >= 0 && p.NHIST <= 500);
  for (const std::string& key : definition.numericKeys()) check(std::isfinite(definition.value(key)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const jobs::JobDefinition definition = jobs::JobDefinition::fromTomlText(text, "JOB.toml");
    const Job job = definition.derive();
    definition.derivedValues();
    checkAccepted(definition, job);
    try {
      validate(job);
      // A value derived from finite ones may still overflow (K i / n): the
      // input file refuses it by name.
      inputFileText(job);
    } catch (const JobError&) {
    } catch (const std::invalid_argument&) {
    }
  } catch (const jobs::JobFileError& error) {
    checkRefusal(error);
  }
  return 0;
}
