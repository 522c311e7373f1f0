// End-to-end runs that meet what people and machines do to a job: input files
// with Unix line ends or values beyond double precision, job answers and
// output paths that name no regular file, endless input, file-size limits and
// interruptions. Expected bytes come from the same job run without the fault
// (a plain run is checked elsewhere) and from counting its records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "records/binary_records.hpp"
#include "standard_job.hpp"

namespace plumex::test {
namespace {

const std::vector<std::string> kOutputs = {".LST", ".OBS", ".CNF", ".MSH", ".ASC", ".UCN"};

std::string example(const std::string& job) {
  return ScratchDir::readBytes(fs::path(PLUMEX_SOURCE_DIR) / "examples" / (job + ".INP"));
}

// The same text with every CR LF replaced by `lineEnd`.
std::string withLineEnds(const std::string& text, const std::string& lineEnd) {
  std::string result;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) return result + text.substr(start);
    result += text.substr(start, end - start) + lineEnd;
    start = end + 2;
  }
}

// The files of a finished run of `job` from its example input.
struct ExampleRun {
  ProgramRun run;
  std::vector<std::string> files;  // the bytes of kOutputs, in order
};

ExampleRun runExample(int program, const std::string& job, const std::string& input, rlim_t fileSize = RLIM_INFINITY) {
  ScratchDir dir;
  dir.write(job + ".INP", input);
  ExampleRun result{runPlumex(program, dir, job + "\n", fileSize), {}};
  for (const std::string& extension : kOutputs) result.files.push_back(dir.read(job + extension));
  return result;
}

TEST(Faults, InputWithUnixOrOldMacLineEndsIsReadLikeCrLf) {
  const std::pair<int, const char*> examples[] = {{1, "LANDFILL"}, {2, "TANKLEAK"}, {3, "LAGOON"}, {4, "PLANT"}};
  for (const auto& [program, job] : examples) {
    const ExampleRun reference = runExample(program, job, example(job));
    ASSERT_EQ(reference.run.status, 0) << job;
    for (const std::string lineEnd : {"\n", "\r"}) {
      SCOPED_TRACE(std::string(job) + (lineEnd == "\n" ? " LF" : " CR"));
      const ExampleRun run = runExample(program, job, withLineEnds(example(job), lineEnd));
      EXPECT_EQ(run.run.status, 0);
      EXPECT_EQ(run.run.console, reference.run.console);
      for (std::size_t f = 0; f < kOutputs.size(); ++f) EXPECT_TRUE(run.files[f] == reference.files[f]) << kOutputs[f];
    }
  }
}

// The report after the console's final line end, as the run shows it.
std::string report(const std::string& first, const std::string& second) {
  return "Input/output error: " + first + "\r\n" + second + "\r\n";
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Faults, NumbersBeyondDoublePrecisionAreUnreadable) {
  struct Case {
    std::size_t line;
    std::string value;
  };
  const Case cases[] = {{2, "1E400    velocity"}, {9, "-1.0E309 retardation"}, {10, "1E400 Gauss points"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> lines = standardHead() + standardSource(1) + std::vector<std::string>{"0", "0"};
    lines.at(c.line - 1) = c.value;
    ScratchDir dir;
    dir.write("JOB.INP", crlfLines(lines));
    const ProgramRun run = runPlumex(1, dir, "JOB\n");
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(
        endsWith(run.console, report("unreadable value in record " + std::to_string(c.line) + " of file JOB.INP",
                                     "A value must be a number; look for letters, misplaced signs or "
                                     "points, or an overlong value.")))
        << run.console;
    EXPECT_EQ(dir.read("JOB.LST"), "");
  }
}

TEST(Faults, AnswerHoldingANulByteOpensNothing) {
  const std::string input = example("LAGOON");
  for (const std::string& answer : {std::string("LAGOON.INP\0X\n", 13), std::string("LAGOON\0\n", 8)}) {
    ScratchDir dir;
    dir.write("LAGOON.INP", input);
    dir.write("LAGOON.LST", "earlier listing");
    const ProgramRun run = runPlumex(3, dir, answer);
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.console.find("Input/output error: cannot open the input file LAGOON"), std::string::npos)
        << run.console;
    EXPECT_EQ(run.console.find('\0'), std::string::npos);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"LAGOON.INP", "LAGOON.LST"}));
    EXPECT_EQ(dir.read("LAGOON.INP"), input);
    EXPECT_EQ(dir.read("LAGOON.LST"), "earlier listing");
  }
}

TEST(Faults, EndlessInputIsRefused) {
  ScratchDir dir;
  fs::create_symlink("/dev/zero", dir.work() / "ZERO.INP");
  const ProgramRun run = runPlumex(1, dir, "ZERO\n");
  EXPECT_EQ(run.status, 4);
  EXPECT_TRUE(endsWith(run.console, report("the input file ZERO.INP is longer than 64 MiB",
                                           "An input file holds a few kilobytes; look for a wrong name or a "
                                           "link to a device.")))
      << run.console;
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"ZERO.INP"}));
}

TEST(Faults, OutputThatIsNoRegularFileIsRefused) {
  // A named pipe would block the run for ever; a folder cannot be written.
  const std::string placeOfFile = "It must be a regular file, or not exist yet, in a directory that may be written.";
  for (const std::string extension : {".LST", ".OBS", ".UCN"}) {
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(extension + (pipe ? " pipe" : " folder"));
      ScratchDir dir;
      dir.write("LAGOON.INP", example("LAGOON"));
      const fs::path path = dir.work() / ("LAGOON" + extension);
      if (pipe) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      } else {
        fs::create_directory(path);
      }
      const ProgramRun run = runPlumex(3, dir, "LAGOON\n");
      EXPECT_EQ(run.status, 4);
      EXPECT_TRUE(
          endsWith(run.console, report("cannot create or open the output file LAGOON" + extension, placeOfFile)))
          << run.console;
    }
  }
}

std::int64_t lineFeeds(const std::string& bytes) { return std::count(bytes.begin(), bytes.end(), '\n'); }

// The limit cuts JOBID.ASC in its second time (the first holds 1429 records
// of about 61 bytes), after the breakthrough curves and the console's 106 kB.
TEST(Faults, FileSizeLimitEndsTheRunWithTheReportAndKeepsFinishedData) {
  constexpr rlim_t kLimit = 150000;
  const ExampleRun full = runExample(3, "LAGOON", example("LAGOON"));
  ASSERT_EQ(full.run.status, 0);
  const std::string& fullAsc = full.files[4];
  const std::string& fullUcn = full.files[5];
  ASSERT_GT(fullAsc.size(), kLimit);
  ASSERT_LT(full.run.console.size(), kLimit);

  const ExampleRun cut = runExample(3, "LAGOON", example("LAGOON"), kLimit);
  EXPECT_EQ(cut.run.status, 4);
  const std::int64_t record = lineFeeds(fullAsc.substr(0, kLimit)) + 1;
  EXPECT_TRUE(endsWith(cut.run.console, report("cannot write record " + std::to_string(record) + " of file LAGOON.ASC",
                                               "The disk may be full or the file may not be writable.")))
      << cut.run.console.substr(cut.run.console.size() - std::min<std::size_t>(300, cut.run.console.size()));
  for (std::size_t f = 0; f < 4; ++f) EXPECT_TRUE(cut.files[f] == full.files[f]) << kOutputs[f];
  EXPECT_TRUE(cut.files[4] == fullAsc.substr(0, kLimit));
  // The first of the two times, finished before the failure, is all there.
  EXPECT_TRUE(cut.files[5] == fullUcn.substr(0, fullUcn.size() / 2));
  EXPECT_TRUE(records::walkBinaryRecords(cut.files[5]).ok());
}

// The largest grid (251 x 251 x 80 nodes) needs some 60 MB for its values
// alone: with 40 MB of address space the run cannot have it. (Address
// sanitizers reserve far more than any limit, so the test is left to the
// plain builds.)
TEST(Faults, MemoryTheJobCannotHaveEndsWithTheReport) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizer build";
#endif
  ScratchDir dir;
  dir.write("JOB.INP", crlfLines(standardHead() + standardSource(1) +
                                 std::vector<std::string>{"0", "1", "100", "0 2500 10", "-1250 1250 10", "0 7.9 0.1"}));
  ::setenv("PLUMEX_THREADS", "1", 1);
  const ProgramRun run = runPlumex(1, dir, "JOB\n", RLIM_INFINITY, rlim_t{40} << 20);
  ::unsetenv("PLUMEX_THREADS");
  EXPECT_EQ(run.status, 4);
  EXPECT_TRUE(endsWith(run.console, report("not enough memory for the job",
                                           "Reduce the grid, the number of output times or the history points.")))
      << run.console;
  EXPECT_EQ(dir.read("JOB.ASC"), "");
  EXPECT_EQ(dir.read("JOB.UCN"), "");
}

// A job of ten distribution times on a grid of 101 x 101 x 20 nodes with the
// 256-point rule, one thread: about half a second per time.
std::vector<std::string> slowJob() {
  std::vector<std::string> lines = standardHead();
  lines.at(9) = "256";
  return lines + standardSource(1) +
         std::vector<std::string>{"0",       "10",         "100 200 300 400 500 600 700 800 900 1000",
                                  "0 500 5", "-250 250 5", "0 9.5 0.5"};
}

TEST(Faults, InterruptedRunClosesItsFilesWithEveryFinishedTimeReadable) {
  constexpr std::size_t kLayers = 20;
  for (const auto& [signal, name] : {std::pair<int, std::string>{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    dir.write("JOB.INP", crlfLines(slowJob()));
    ::setenv("PLUMEX_THREADS", "1", 1);
    const pid_t pid = startPlumex(1, dir, "JOB\n");
    ::unsetenv("PLUMEX_THREADS");
    // Once the first time has reached the binary file, the run is stopped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code missing;
    while (fs::file_size(dir.work() / "JOB.UCN", missing) == 0 || missing) {
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, signal);
    const ProgramRun run = waitPlumex(pid, dir);

    EXPECT_EQ(run.status, 128 + signal);
    EXPECT_TRUE(endsWith(run.console, "\r\n\r\nRun interrupted by " + name +
                                          ": every output time finished before it is complete in the files.\r\n"))
        << run.console.substr(run.console.size() - std::min<std::size_t>(300, run.console.size()));
    const records::BinaryWalk walk = records::walkBinaryRecords(dir.read("JOB.UCN"));
    EXPECT_TRUE(walk.ok()) << walk.error;
    EXPECT_GE(walk.records.size(), 2 * kLayers);
    EXPECT_LT(walk.records.size(), 20 * kLayers);
    EXPECT_EQ(walk.records.size() % (2 * kLayers), 0u);
    const std::string asc = dir.read("JOB.ASC");
    EXPECT_TRUE(endsWith(asc, "\r\n"));
    EXPECT_GE(lineFeeds(asc), 1 + 101 * 101 * 20);
  }
}

// A person at the prompt who gives up: the console waits for the job answer,
// and SIGTERM ends the wait with the same stop as at any other safe point.
TEST(Faults, InterruptionAtThePromptOpensNothing) {
  ScratchDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string program = programPath(2).string();
  const std::string outPath = (dir.root() / "console.out").string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::alarm(60);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(fds[0], 0) < 0 || ::dup2(out, 1) < 0 || ::chdir(dir.work().c_str()) != 0) ::_exit(127);
    ::close(fds[1]);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  // The whole start-up text, prompt included, shows once the program waits for the answer.
  const std::string waiting = startupConsole(2).substr(0, startupConsole(2).size() - 2);  // no line end yet
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ScratchDir::readBytes(outPath).size() < waiting.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGTERM);
  const ProgramRun run = waitPlumex(pid, dir);
  ::close(fds[1]);
  EXPECT_EQ(run.status, 128 + SIGTERM);
  EXPECT_EQ(run.console, startupConsole(2).substr(0, startupConsole(2).size() - 2) +
                             "\r\n\r\nRun interrupted by SIGTERM: every output time finished before it is "
                             "complete in the files.\r\n");
  EXPECT_TRUE(dir.files().empty());
}

}  // namespace
}  // namespace plumex::test
