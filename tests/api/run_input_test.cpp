// plumex::runInputFile against the programs themselves and the fast path: the
// files byte for byte, the run's doubles those evaluate() gives, the progress
// it reports, and how a run that does not finish is said.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../programs/harness.hpp"
#include "plumex/plumex.hpp"
#include "plumex/results.hpp"
#include "plumex/run.hpp"

namespace plumex {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

struct Example {
  const char* stem;
  int program;
};
constexpr Example kExamples[] = {{"LANDFILL", 1}, {"TANKLEAK", 2}, {"LAGOON", 3}, {"PLANT", 4}};

fs::path example(const std::string& stem) { return fs::path(PLUMEX_SOURCE_DIR) / "examples" / (stem + ".INP"); }

// Runs `bytes` as STEM.INP in dir/out.
Results runBytes(const ScratchDir& dir, const RunInput& input, const std::string& stem,
                 const RunOptions& options = {}) {
  fs::create_directories(dir.work() / "out");
  dir.write("out/" + stem + ".INP", input.bytes);
  return runInputFile(input, dir.work() / "out", stem, options);
}

TEST(RunInputFile, WritesTheProgramsFilesAndHandsBackTheFastPathsDoubles) {
  for (const Example& ex : kExamples) {
    SCOPED_TRACE(ex.stem);
    const std::string stem = ex.stem;
    const std::string bytes = ScratchDir::readBytes(example(stem));
    const RunInput input = readRunInput(bytes, stem + ".INP", ex.program);
    ASSERT_TRUE(input.job.has_value());
    EXPECT_EQ(input.job->values.TITLE, readJob(example(stem), ex.program).values.TITLE);

    ScratchDir byProgram, byLibrary;
    byProgram.write(stem + ".INP", bytes);
    ASSERT_EQ(test::runPlumex(ex.program, byProgram, stem + "\n").status, 0);
    const Results results = runBytes(byLibrary, input, stem);
    for (const std::string& name : byProgram.files()) {
      EXPECT_EQ(ScratchDir::readBytes(byLibrary.work() / "out" / name), byProgram.read(name)) << name;
    }

    const Results fast = evaluate(*input.job);
    EXPECT_EQ(results.precision, Precision::full);
    EXPECT_EQ(results.wellTimes, fast.wellTimes);
    EXPECT_EQ(results.gridTimes, fast.gridTimes);
    EXPECT_EQ(results.quantity("concentration").wells, fast.quantity("concentration").wells);
    EXPECT_EQ(results.quantity("concentration").grid, fast.quantity("concentration").grid);
  }
}

// The input is read once: the run takes the job read from the bytes, not
// what STEM.INP holds by then (here, nothing a program can read).
TEST(RunInputFile, TakesTheJobReadFromTheBytes) {
  const RunInput input = readRunInput(ScratchDir::readBytes(example("LAGOON")), "JOB.INP", 3);
  ScratchDir dir;
  fs::create_directories(dir.work() / "out");
  dir.write("out/JOB.INP", "not a job\r\n");
  const Results results = runInputFile(input, dir.work() / "out", "JOB");
  EXPECT_EQ(results.quantity("concentration").wells, evaluate(*input.job).quantity("concentration").wells);
}

// One progress record per output time and per node of each distribution time.
TEST(RunInputFile, ReportsProgressAgainstTheRecordsTheJobShows) {
  for (const Example& ex : kExamples) {
    SCOPED_TRACE(ex.stem);
    const RunInput input = readRunInput(ScratchDir::readBytes(example(ex.stem)), "JOB.INP", ex.program);
    const std::size_t nodes =
        jobGrid(*input.job).x.size() * jobGrid(*input.job).y.size() * jobGrid(*input.job).z.size();
    const double expected = static_cast<double>(jobOutputTimes(*input.job).size() +
                                                static_cast<std::size_t>(input.job->values.NTIMES) * nodes);
    std::vector<std::pair<double, double>> calls;
    RunOptions options;
    options.progress = [&](double shown, double total) { calls.emplace_back(shown, total); };
    ScratchDir dir;
    runBytes(dir, input, "JOB", options);
    ASSERT_FALSE(calls.empty());
    for (std::size_t k = 0; k < calls.size(); ++k) {
      EXPECT_EQ(calls[k].second, expected);
      if (k > 0) {
        EXPECT_GE(calls[k].first, calls[k - 1].first);
      }
    }
    EXPECT_GT(calls.back().first, 0);
  }
}

TEST(RunInputFile, RunsThatDoNotFinishRaiseRunError) {
  const Job lagoon = readJob(example("LAGOON"), 3);
  Job refused = lagoon;
  refused.values.RETARD = 0;
  struct Row {
    const char* what;
    std::string bytes;
    bool read;  // readRunInput reads a job from the bytes
    RunError::Kind kind;
    int status;
    const char* check;
    const char* message;
  };
  const Row rows[] = {
      {"a check", inputFileText(refused), true, RunError::Kind::refused, 0, "RETARD", "RETARD must be > 0"},
      {"no number", "LAGOON\r\nabc\r\n", false, RunError::Kind::unreadable, 4, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const RunInput input = readRunInput(row.bytes, "JOB.INP", 3);
    EXPECT_EQ(input.job.has_value(), row.read);
    ScratchDir dir, byProgram;
    try {
      runBytes(dir, input, "JOB");
      FAIL() << "no RunError";
    } catch (const RunError& e) {
      EXPECT_EQ(e.kind(), row.kind);
      EXPECT_EQ(e.status(), row.status);
      EXPECT_EQ(e.check(), row.check);
      if (*row.message != '\0') {
        EXPECT_STREQ(e.what(), row.message);
      } else {
        // The report's first line, as the program shows it on its console
        // (which names the file as the job answer does).
        const std::string report = "Input/output error: unreadable value in record 2 of file ";
        EXPECT_EQ(std::string(e.what()), report + (dir.work() / "out" / "JOB.INP").string());
        byProgram.write("JOB.INP", row.bytes);
        const std::string console = test::runPlumex(3, byProgram, "JOB\n").console;
        EXPECT_NE(console.find(report + "JOB.INP\r\n"), std::string::npos) << console;
      }
    }
    EXPECT_TRUE(dir.exists("out/JOB.LST"));
  }
  EXPECT_THROW(readRunInput("", "JOB.INP", 5), std::invalid_argument);
}

// A stop asked for (by a signal handler) ends the run at its next safe point;
// in a child process, as the request holds for the rest of the process.
TEST(RunInputFile, RequestedStopEndsTheRun) {
  const RunInput input = readRunInput(ScratchDir::readBytes(example("LANDFILL")), "JOB.INP", 1);
  ScratchDir dir;
  EXPECT_EXIT(
      {
        requestRunStop(SIGTERM);
        try {
          runBytes(dir, input, "JOB");
        } catch (const RunError& e) {
          const bool said = e.kind() == RunError::Kind::interrupted && e.status() == 128 + SIGTERM &&
                            std::string(e.what()) == "interrupted by signal 15";
          std::_Exit(said ? 0 : 1);
        }
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunInputOf, GivesTheInputAndTheProgramOfAFinishedRun) {
  const std::string bytes = ScratchDir::readBytes(example("TANKLEAK"));
  ScratchDir dir;
  runBytes(dir, readRunInput(bytes, "JOB.INP", 2), "JOB");
  const RunInput input = readRunInputOf(dir.work() / "out" / "JOB");
  EXPECT_EQ(input.program, 2);
  EXPECT_EQ(input.bytes, bytes);
  ASSERT_TRUE(input.job.has_value());
  EXPECT_EQ(input.job->values.TITLE, readJob(example("TANKLEAK"), 2).values.TITLE);

  const fs::path missing = dir.work() / "nowhere" / "JOB";
  try {
    readRunInputOf(missing);
    FAIL() << "no ResultsError";
  } catch (const ResultsError& e) {
    EXPECT_EQ(e.kind(), ResultsError::Kind::unusable);
    EXPECT_EQ(std::string(e.what()),
              "cannot read " + missing.string() + ".LST: No such file or directory (has the job been run?)");
  }
}

}  // namespace
}  // namespace plumex
