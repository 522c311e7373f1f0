// A job prepared for the accuracy estimate, as its program prepares its run:
// the input file read as the program reads it, the programs' checks with their
// count limits, the source stage (its listing kept in memory), the output
// times and the grid.
#include "api/job_to_check.hpp"

#include <memory>
#include <string>
#include <utility>

#include "driver/breakthrough_run.hpp"
#include "driver/distribution_run.hpp"
#include "driver/input_file.hpp"
#include "driver/validation.hpp"
#include "plumex/limits.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"
#include "records/text_output.hpp"

namespace plumex {
namespace {

// Runs `step`; a stop of the driver's readers or checks becomes the library's
// error: InputError with the first line of the programs' report of a failed
// read, JobError with the message of a failed check.
template <class Step>
void asLibraryErrors(Step&& step) {
  try {
    step();
  } catch (const records::RunStop& stop) {
    if (stop.ioFailure) {
      const std::string report = records::ioErrorReport(*stop.ioFailure);
      throw InputError(report.substr(0, report.find('\r')));
    }
    throw JobError(stop.check, stop.message);
  }
}

// Steps 8 to 14 of a run: the values, their checks, the source stage and the
// output times.
void prepareValues(std::string input, const std::string& name, JobToCheck::Impl& job) {
  records::TextInput in = records::TextInput::fromBytes(std::move(input), name, true);
  job.problem = readInputFile(in, job.program);
  in.close();
  const ProblemData& p = job.problem;
  validatePatch(p);
  validateSolutionParameters(p);
  validateTransport(p);
  records::TextOutput listing = records::TextOutput::memoryFile(name);
  job.history = runSourceStage(listing, p, job.program);
  if (p.NOBS > 0) {
    validateObservations(p);
    job.NOUT = countOutputTimes(p);
  }
}

// Step 15: the grid's checks and nodes.
void prepareGrid(JobToCheck::Impl& job) {
  validateGrid(job.problem);
  DistributionGrid grid = buildDistributionGrid(job.problem);
  job.grid = {std::move(grid.X), std::move(grid.Y), std::move(grid.Z)};
}

}  // namespace

JobToCheck prepareCheck(std::string input, const std::string& name, int program) {
  auto job = std::make_shared<JobToCheck::Impl>();
  job->program = programNumbered(program);
  asLibraryErrors([&] { prepareValues(std::move(input), name, *job); });
  // A program stops at its first integral without a rule: before the grid.
  if (!isGaussSize(job->problem.NGAUSS)) {
    throw JobError("NGAUSS", "NGAUSS " + std::to_string(job->problem.NGAUSS) + " is not a supported rule size (" +
                                 gaussSizesText() + "); the programs would stop there");
  }
  if (job->problem.NTIMES > 0) asLibraryErrors([&] { prepareGrid(*job); });
  job->coefficients = kernel::deriveCoefficients(job->problem);
  return JobToCheck(std::move(job));
}

int JobToCheck::program() const { return impl_->program.number; }

std::string_view JobToCheck::programName() const { return impl_->program.name; }

const ProblemData& JobToCheck::values() const { return impl_->problem; }

bool JobToCheck::partialPatch() const { return impl_->coefficients.PARTIAL; }

std::int32_t JobToCheck::outputTimes() const { return impl_->NOUT; }

const GridAxes& JobToCheck::grid() const { return impl_->grid; }

}  // namespace plumex
