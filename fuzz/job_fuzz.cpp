// Fuzzes whole jobs: the bytes are a job's input file, run by each of the four
// programs from the reader through the checks and the listing to the set-up of
// the output files, all in memory. A job whose runs are small enough (see
// MAXWORK) is also run, once with one thread and once with three; both must
// write the same bytes, and the result files must have the records that their
// layouts promise:
//   JOBID.OBS  one group of ceil((NOBS + 1) / 5) records per output time
//   JOBID.ASC  per distribution time, one record for the time and one per node
//   JOBID.UCN  per distribution time and layer, a 44-byte header record and
//              a record of NX * NY single-precision values
// A run may end only with status 0 or 4; nothing may crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "driver/distribution_run.hpp"
#include "driver/job_files.hpp"
#include "driver/main_sequence.hpp"
#include "driver/program.hpp"
#include "driver/source_history.hpp"
#include "records/binary_records.hpp"
#include "records/text_output.hpp"

using namespace plumex;

namespace {

// The largest run made: points times times times source steps times the work
// of one kernel call (NGAUSS quadrature points, each with an NTERMS series).
constexpr double MAXWORK = 4.0e5;

void check(bool condition) {
  if (!condition) std::abort();
}

// The shape of the runs of one prepared job, kept for the checks of its files.
struct RunShape {
  std::int32_t NOBS = 0, NOUT = 0, NTIMES = 0, NX = 0, NY = 0, NZ = 0;
};

double runWork(const PreparedJob& job) {
  const ProblemData& p = job.problem;
  double points = 0;
  if (p.NOBS > 0) points += static_cast<double>(p.NOBS) * job.NOUT;
  if (p.NTIMES > 0) {
    points += static_cast<double>(job.grid.NX) * job.grid.NY * job.grid.NZ * p.NTIMES;
  }
  const double steps = std::max<double>(1, static_cast<double>(job.history.steps.size()));
  return points * steps * std::max(1, p.NGAUSS) * std::max(1, p.NTERMS);
}

struct Outcome {
  int status = 0;
  std::optional<RunShape> ran;  // set when the runs were made
  std::string console, LST, OBS, CNF, MSH, ASC, UCN;
};

std::string contents(const std::optional<records::TextOutput>& file) { return file ? file->contents() : std::string(); }

Outcome runJob(const Program& program, std::string_view input, const char* threads) {
  ::setenv("PLUMEX_THREADS", threads, 1);
  JobFiles files = JobFiles::inMemory("FUZZ", std::string(input));
  records::TextOutput console = records::TextOutput::memoryConsole();
  Outcome outcome;
  outcome.status = runJobInMemory(program, files, console, [&](const PreparedJob& job) {
    if (runWork(job) > MAXWORK) return false;
    outcome.ran = RunShape{job.problem.NOBS, job.NOUT, job.problem.NTIMES, job.grid.NX, job.grid.NY, job.grid.NZ};
    return true;
  });
  outcome.console = console.contents();
  outcome.LST = contents(files.LST);
  outcome.OBS = contents(files.OBS);
  outcome.CNF = contents(files.CNF);
  outcome.MSH = contents(files.MSH);
  outcome.ASC = contents(files.ASC);
  outcome.UCN = files.UCN ? files.UCN->contents() : std::string();
  return outcome;
}

std::int64_t countRecords(std::string_view text) {
  std::int64_t n = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

// The files of a run that ended normally have the records of their layouts.
void checkResultFiles(const Outcome& outcome) {
  const RunShape& s = *outcome.ran;
  if (s.NOBS > 0) {
    check(countRecords(outcome.OBS) == std::int64_t{s.NOUT} * ((s.NOBS + 1 + 4) / 5));
  }
  if (s.NTIMES > 0) {
    const std::int64_t nodes = std::int64_t{s.NX} * s.NY * s.NZ;
    check(countRecords(outcome.ASC) == std::int64_t{s.NTIMES} * (1 + nodes));
    records::BinaryWalk walk = records::walkBinaryRecords(outcome.UCN);
    check(walk.ok());
    check(walk.records.size() == static_cast<std::size_t>(2 * s.NTIMES * s.NZ));
    for (std::size_t i = 0; i < walk.records.size(); ++i) {
      const std::size_t expected = i % 2 == 0 ? 44 : static_cast<std::size_t>(4 * s.NX * s.NY);
      check(walk.records[i].data.size() == expected);
    }
  }
}

void fuzzProgram(const Program& program, std::string_view input) {
  const Outcome one = runJob(program, input, "1");
  check(one.status == 0 || one.status == 4);
  if (!one.ran) return;
  // The runs end early only at a quadrature rule they cannot build, with its
  // message on the console.
  if (one.status == 0 && one.console.find("DGAUSS") == std::string::npos) checkResultFiles(one);
  const Outcome three = runJob(program, input, "3");
  check(three.status == one.status);
  check(three.console == one.console);
  check(three.LST == one.LST && three.CNF == one.CNF && three.MSH == one.MSH);
  check(three.OBS == one.OBS && three.ASC == one.ASC && three.UCN == one.UCN);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const Program* program : {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4}) fuzzProgram(*program, input);
  return 0;
}
