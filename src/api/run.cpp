// plumex::run: a job in memory run as its program would run it, on the input
// file inputFileText writes for it, through the driver's run without a prompt.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "api/job_access.hpp"
#include "driver/run_entry.hpp"
#include "plumex/plumex.hpp"

namespace plumex {
namespace {

void writeInputFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw InputError(path.string() + ": cannot be written");
}

// The error report on one line: its lines joined by a blank.
std::string oneLine(std::string message) {
  for (std::size_t at; (at = message.find("\r\n")) != std::string::npos;) message.replace(at, 2, " ");
  return message;
}

}  // namespace

void run(const Job& job, const std::filesystem::path& folder, const std::string& stem) {
  const Program& program = programNumbered(job.program);
  if (stem.empty() || stem.find_first_of("/\\ ") != std::string::npos) {
    throw std::invalid_argument("stem must be a file name without blanks or folders, not '" + stem + "'");
  }
  const std::string text = inputFileText(job);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw InputError(folder.string() + ": cannot be made (" + error.message() + ")");
  const std::filesystem::path base = folder / stem;
  writeInputFile(base.string() + ".INP", text);

  const RunOutcome outcome = runWithoutPrompt(program, base.string());
  switch (outcome.end) {
    case RunEnd::Finished: return;
    case RunEnd::Refused: throw JobError(outcome.check, outcome.message);
    case RunEnd::IoFailure: throw InputError(oneLine(outcome.message));
    case RunEnd::Interrupted: throw std::runtime_error(base.string() + ": the run was interrupted");
  }
}

}  // namespace plumex
