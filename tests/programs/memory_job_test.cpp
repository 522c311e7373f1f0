// A job run in memory (the entry the whole-job fuzzer drives) against the same
// job run by the program on disk, and the jobs that fuzzing found faults with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/job_files.hpp"
#include "driver/main_sequence.hpp"
#include "driver/program.hpp"
#include "harness.hpp"
#include "records/text_output.hpp"
#include "standard_job.hpp"

namespace plumex::test {
namespace {

const Program* const kPrograms[] = {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4};

// Two wells at three output times and a grid of 3 x 3 x 2 nodes at two times.
const std::vector<std::string> kRuns = {"2        NOBS", "5 0 2.5", "12 3 1.0", "0 30 10", "2        NTIMES",
                                        "15 30",         "0 20 10", "-5 5 5",   "0 10 10"};

// The standard job with 10 Gauss points, a rule the batch evaluation has.
std::vector<std::string> jobLines(int program) {
  std::vector<std::string> lines = standardHead() + standardSource(program) + kRuns;
  lines.at(9) = "10       Gauss points";
  return lines;
}

struct MemoryRun {
  explicit MemoryRun(const std::string& input) : files(JobFiles::inMemory("JOB", input)) {}
  int status = -1;
  bool asked = false;  // runsWanted was called
  std::string console;
  JobFiles files;
};

MemoryRun runInMemory(int program, const std::string& input, bool runs = true) {
  MemoryRun run(input);
  records::TextOutput console = records::TextOutput::memoryConsole();
  run.status = runJobInMemory(*kPrograms[program - 1], run.files, console, [&](const PreparedJob&) {
    run.asked = true;
    return runs;
  });
  run.console = console.contents();
  return run;
}

std::string text(const std::optional<records::TextOutput>& file) { return file ? file->contents() : "(none)"; }

TEST(MemoryJob, WritesWhatTheProgramWritesOnDisk) {
  for (int program = 1; program <= 4; ++program) {
    SCOPED_TRACE(program);
    const std::string input = crlfLines(jobLines(program));
    ScratchDir dir;
    dir.write("JOB.INP", input);
    const ProgramRun disk = runPlumex(program, dir, "JOB\n");
    const MemoryRun memory = runInMemory(program, input);
    EXPECT_EQ(memory.status, disk.status);
    EXPECT_TRUE(memory.asked);
    EXPECT_EQ(memory.console, disk.console);
    EXPECT_EQ(text(memory.files.LST), dir.read("JOB.LST"));
    EXPECT_EQ(text(memory.files.OBS), dir.read("JOB.OBS"));
    EXPECT_EQ(text(memory.files.CNF), dir.read("JOB.CNF"));
    EXPECT_EQ(text(memory.files.MSH), dir.read("JOB.MSH"));
    EXPECT_EQ(text(memory.files.ASC), dir.read("JOB.ASC"));
    ASSERT_TRUE(memory.files.UCN);
    EXPECT_EQ(memory.files.UCN->contents(), dir.read("JOB.UCN"));
    EXPECT_FALSE(dir.read("JOB.ASC").empty());
  }
}

TEST(MemoryJob, DeclinedRunsStopSilentlyWithTheGridFilesWritten) {
  const MemoryRun run = runInMemory(3, crlfLines(jobLines(3)), false);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.asked);
  EXPECT_EQ(run.console, startupConsole(3) + "\r\n");
  EXPECT_FALSE(text(run.files.LST).empty());
  EXPECT_FALSE(text(run.files.CNF).empty());
  EXPECT_EQ(text(run.files.OBS), "");
  EXPECT_EQ(text(run.files.ASC), "");
}

TEST(MemoryJob, FailuresBeforeTheRunsNeverAsk) {
  // An input that ends inside the source block: the input/output report.
  const MemoryRun cut = runInMemory(1, crlfLines(standardHead()));
  EXPECT_EQ(cut.status, 4);
  EXPECT_FALSE(cut.asked);
  EXPECT_NE(cut.console.find("JOB.INP"), std::string::npos);
  // A failed check: its message.
  std::vector<std::string> lines = jobLines(1);
  lines.at(8) = "0.0      retardation";
  const MemoryRun refused = runInMemory(1, crlfLines(lines));
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.asked);
  EXPECT_EQ(refused.console, startupConsole(1) + "\r\n\r\nRETARD must be > 0\r\n");
}

}  // namespace
}  // namespace plumex::test
