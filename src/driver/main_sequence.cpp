#include "driver/main_sequence.hpp"

#include <signal.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "driver/breakthrough_run.hpp"
#include "driver/distribution_run.hpp"
#include "driver/input_file.hpp"
#include "driver/job.hpp"
#include "driver/job_files.hpp"
#include "driver/listing.hpp"
#include "driver/run_values.hpp"
#include "driver/source_history.hpp"
#include "driver/validation.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/unit_point_solution.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"
#include "records/text_output.hpp"

namespace plumex {
namespace {

using records::parseLayout;
using records::RecordLayout;
using records::TextOutput;

constexpr int JOB_ANSWER_WIDTH = 80;

// Step 1. The "+" returns to column 1, so both texts stand on the first line;
// the closing "/" adds one empty record.
void writeBanner(TextOutput& console, const Program& program) {
  static const RecordLayout plumex1 =
      parseLayout("('+','Plumex1 - Verodyne from a',' Patch Source. Quorwen. Ver. 2.01',/)");
  static const RecordLayout plumex2 =
      parseLayout("('+','Plumex2 - Verodyne from a',' Patch Source. Quorwen. Ver. 2.01',/)");
  static const RecordLayout plumex3 =
      parseLayout("('+','Plumex3 - Verodyne from a',' Patch Source. Quorwen. Ver. 2.01',/)");
  static const RecordLayout plumex4 =
      parseLayout("('+','Plumex4 - Verodyne from a',' Patch Source. Quorwen. Ver. 2.01',/)");
  switch (program.source) {
    case SourceKind::Constant: records::writeRecords(console, plumex1); break;
    case SourceKind::Decaying: records::writeRecords(console, plumex2); break;
    case SourceKind::ConstructedHistory: records::writeRecords(console, plumex3); break;
    case SourceKind::SpecifiedHistory: records::writeRecords(console, plumex4); break;
  }
}

// Step 3: the line typed at the prompt, as a text of exactly 80 characters.
std::string readJobAnswer() {
  records::TextInput keyboard = records::TextInput::console();
  return records::readTextField(keyboard, JOB_ANSWER_WIDTH);
}

// Step 11.
void validateParameters(const ProblemData& problem) {
  validateSolutionParameters(problem);
  validateTransport(problem);
}

// Step 14 (only with observation points): the number of output times.
std::int32_t setUpBreakthroughCurves(JobFiles& files, const ProblemData& problem) {
  if (problem.NOBS <= 0) return 0;
  openJobText(files, files.OBS, ".OBS");
  validateObservations(problem);
  return countOutputTimes(problem);
}

// Step 15 (only with distribution times): the four files, the checks, the grid;
// setUpGrid writes and closes JOBID.CNF and JOBID.MSH.
DistributionGrid setUpDistributions(JobFiles& files, const ProblemData& problem) {
  if (problem.NTIMES <= 0) return {};
  openJobText(files, files.CNF, ".CNF");
  openJobText(files, files.MSH, ".MSH");
  openJobText(files, files.ASC, ".ASC");
  openJobBinary(files, ".UCN");
  validateGrid(problem);
  return setUpGrid(problem, *files.CNF, *files.MSH);
}

// Step 17.
void runBreakthroughStage(const RunJob& job, std::int32_t NOUT, TextOutput& console, JobFiles& files) {
  if (job.problem.NOBS <= 0) return;
  runBreakthroughCurves(job, NOUT, console, *files.OBS);
  files.OBS->close();
}

// Step 18.
void runDistributionStage(const RunJob& job, const DistributionGrid& grid, TextOutput& console, JobFiles& files) {
  if (job.problem.NTIMES <= 0) return;
  runDistributions(job, grid, console, *files.ASC, *files.UCN);
  files.ASC->close();
  files.UCN->close();
}

// Steps 6 to 19 on the job's file set: the steps before the runs, then the runs
// unless `runsWanted` declines the job as prepared (a silent stop). Every step
// may stop the run; the files still open then are closed by their owner.
[[noreturn]] void runJobSteps(const Program& program, TextOutput& console, JobFiles& files,
                              const std::function<bool(const PreparedJob&)>& runsWanted, RunValues* values = nullptr,
                              const ProblemData* read = nullptr) {
  openJobInput(files, ".INP");                                                    // 6
  openJobText(files, files.LST, ".LST");                                          // 7
  const ProblemData problem = read ? *read : readInputFile(*files.INP, program);  // 8
  files.INP->close();
  writeInputEcho(*files.LST, problem, program);                                // 9
  validatePatch(problem);                                                      // 10
  validateParameters(problem);                                                 // 11
  const SourceHistory history = runSourceStage(*files.LST, problem, program);  // 12
  files.LST->close();                                                          // 13
  records::stopIfInterrupted();                                       // before the long stages open their files
  const std::int32_t NOUT = setUpBreakthroughCurves(files, problem);  // 14
  const DistributionGrid grid = setUpDistributions(files, problem);   // 15
  const kernel::DerivedCoefficients coefficients = kernel::deriveCoefficients(problem);  // 16
  const PreparedJob prepared{problem, history, NOUT, grid};
  if (!runsWanted(prepared)) records::stopWithMessage("");
  if (values) values->prepared(prepared);
  const RunJob job{program, problem, history, coefficients, values};
  runBreakthroughStage(job, NOUT, console, files);  // 17
  runDistributionStage(job, grid, console, files);  // 18
  records::stopWithMessage("");                     // 19
}

}  // namespace

// Steps 5 to 19. Every step may stop the run; the files still open then are
// closed by `files` as the stop leaves this function.
void runJobFiles(const Program& program, const std::string& stem, TextOutput& console, RunValues* values,
                 const ProblemData* read) {
  JobFiles files{.stem = stem};  // 5
  runJobSteps(
      program, console, files, [](const PreparedJob&) { return true; }, values, read);
}

namespace {

// Steps 1 to 19.
[[noreturn]] void runJob(const Program& program, TextOutput& console) {
  writeBanner(console, program);                                            // 1
  records::writeFreeForm(console, "INPUT JOBID FOR FILE SPECIFICATION: ");  // 2
  const std::string answer = readJobAnswer();                               // 3
  records::writeFreeForm(console);                                          // 4
  runJobFiles(program, jobStem(answer), console);                           // 5 to 19
}

// An unsupported number of Gauss points: the rule's message, then a silent stop.
int finishAfterGaussRule(TextOutput& console, const kernel::GaussRuleStop& rule) {
  try {
    kernel::writeGaussRuleMessage(console, rule);
    records::stopWithMessage("");
  } catch (const records::RunStop& stop) {
    return records::finishRun(console, stop);
  }
}

void noteInterrupt(int signal) { records::requestInterrupt(signal); }

// A console piped into a reader that has gone away, or a write past a file-size
// limit, is a failed write, which ends the run with status 4, not a signal that
// kills it. SIGINT and SIGTERM stop the run at its next safe point, with every
// file closed; without SA_RESTART a wait for the job answer is cut short too.
void installSignalHandling() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

// Memory the job cannot have (a huge grid, many times) ends it like any other
// failure of its resources, after its files have been closed.
int finishWithoutMemory(TextOutput& console) {
  try {
    records::ioErrorStop({records::IoFailureKind::OutOfMemory, "", 0});
  } catch (const records::RunStop& stop) {
    return records::finishRun(console, stop);
  }
}

// Runs `steps`, which always end in a stop, and finishes the run by the kind
// of stop: the exit status.
template <class Steps>
int finishedRun(TextOutput& console, Steps&& steps) {
  try {
    steps();
  } catch (const records::RunStop& stop) {
    return records::finishRun(console, stop);
  } catch (const kernel::GaussRuleStop& rule) {
    return finishAfterGaussRule(console, rule);
  } catch (const std::bad_alloc&) {
    return finishWithoutMemory(console);
  }
  std::abort();  // not reached: every run ends in a stop
}

}  // namespace

int runProgram(const Program& program) {
  installSignalHandling();
  TextOutput console = TextOutput::console();
  return finishedRun(console, [&] { runJob(program, console); });
}

int runJobInMemory(const Program& program, JobFiles& files, TextOutput& console,
                   const std::function<bool(const PreparedJob&)>& runsWanted) {
  return finishedRun(console, [&] {
    writeBanner(console, program);                                            // 1
    records::writeFreeForm(console, "INPUT JOBID FOR FILE SPECIFICATION: ");  // 2
    records::writeFreeForm(console);                                          // 4
    runJobSteps(program, console, files, runsWanted);
  });
}

}  // namespace plumex
