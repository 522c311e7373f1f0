// plumex::runInputFile: an input file run through the driver's run without a
// prompt, on the job read once from its bytes, with the run's doubles kept.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "api/program_files.hpp"
#include "api/reading_stops.hpp"
#include "api/run_results.hpp"
#include "driver/input_file.hpp"
#include "driver/run_entry.hpp"
#include "plumex/run.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"

namespace plumex {
namespace {

// The progress records a run shows: one per output time and per node of each
// distribution time (a rough count, for a share of the whole).
double progressRecords(const ProblemData& p) {
  const auto count = [](double from, double to, double step) {
    return step > 0 && to >= from ? std::floor((to - from) / step + 1e-9) + 1 : 1.0;
  };
  double n = p.NOBS > 0 ? count(p.tMIN, p.tMAX, p.DELt) : 0;
  if (p.NTIMES > 0)
    n += p.NTIMES * count(p.XMIN, p.XMAX, p.DX) * count(p.YMIN, p.YMAX, p.DY) * count(p.ZMIN, p.ZMAX, p.DZ);
  return std::max(n, 1.0);
}

[[noreturn]] void throwOutcome(const RunOutcome& outcome) {
  const std::string first = outcome.message.substr(0, outcome.message.find('\r'));
  RunError::Kind kind = RunError::Kind::failed;
  switch (outcome.end) {
    case RunEnd::Refused: kind = RunError::Kind::refused; break;
    case RunEnd::IoFailure: kind = outcome.inputUnreadable ? RunError::Kind::unreadable : RunError::Kind::failed; break;
    case RunEnd::Interrupted: kind = RunError::Kind::interrupted; break;
    case RunEnd::Finished: break;
  }
  throw RunError(kind, outcome.programStatus, outcome.check, first);
}

}  // namespace

RunError::RunError(Kind kind, int status, std::string check, const std::string& message)
    : std::runtime_error(message), kind_(kind), status_(status), check_(std::move(check)) {}

RunInput readRunInput(std::string bytes, const std::string& name, int program) {
  const Program& kind = programNumbered(program);
  RunInput input{program, std::move(bytes), std::nullopt};
  try {
    records::TextInput in = records::TextInput::fromBytes(input.bytes, name);
    input.job = Job{program, readInputFile(in, kind)};
  } catch (const records::RunStop&) {
    // The run reads the file again and stops as the program does, with its report.
  }
  return input;
}

RunInput readRunInputOf(const std::filesystem::path& stem) {
  const std::string name = stem.string(), inpName = name + ".INP";
  int program = 0;
  std::string bytes;
  try {
    detail::withReadingStops([&] {
      program = detail::listedProgram(name).number;
      bytes = detail::readJobFile(inpName, "job input file");
    });
  } catch (const detail::ReadingStop& stop) {
    throw ResultsError(ResultsError::Kind::unusable, stop.what());
  }
  return readRunInput(std::move(bytes), inpName, program);
}

Results runInputFile(const RunInput& input, const std::filesystem::path& folder, const std::string& stem,
                     const RunOptions& options) {
  const Program& program = programNumbered(input.program);
  const double total = input.job ? progressRecords(input.job->values) : 1.0;
  double shown = 0;
  std::function<void(std::string_view)> console;
  if (options.progress) {
    console = [&](std::string_view bytes) {
      shown += static_cast<double>(std::count(bytes.begin(), bytes.end(), '\r'));
      options.progress(shown, total);
    };
  }
  detail::RunResults results(program.number, options.labels);
  const ProblemData* read = input.job ? &input.job->values : nullptr;
  const RunOutcome outcome = runWithoutPrompt(program, (folder / stem).string(), console, &results, read);
  if (outcome.end != RunEnd::Finished) throwOutcome(outcome);
  return results.take();
}

void requestRunStop(int signal) noexcept { records::requestInterrupt(signal); }

}  // namespace plumex
