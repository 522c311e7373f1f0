// Whole runs with one, two and three evaluation threads (PLUMEX_THREADS): the
// console stream and every file must be the same bytes whatever the number.
// The jobs put observation points and nodes on the source plane, on the
// centre line, at |y| = 1e-6 and at negative y, and ask for t = 0 and for a
// time at which a source step begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.hpp"
#include "standard_job.hpp"

namespace plumex::test {
namespace {

std::vector<std::string> head(const std::string& ngauss, const std::string& z1, const std::string& z2) {
  return {"Threads test job", "1.0", "10.0", "1.0", "0.1", "0.0", "10.0", "0.001", "1.0", ngauss, "40", "20.0", z1, z2};
}

// Four wells, 31 output times from 0 to 300; three grid times (0, a step
// start, and later) on a 13 x 9 x 5 grid.
std::vector<std::string> wellsAndGrid() {
  return {"4", "0.0 0.0 5.0",   "20.0 0.0 5.0", "20.0 1.0E-6 2.0", "40.0 -5.0 8.0", "0.0 300.0 10.0",
          "3", "0.0 15.0 40.0", "0.0 60.0 5.0", "-20.0 20.0 5.0",  "0.0 10.0 2.5"};
}

struct ThreadsJob {
  const char* name;
  int program;
  std::vector<std::string> lines;
};

std::vector<ThreadsJob> threadsJobs() {
  return {
      {"full_constant", 1, head("20", "0.0", "10.0") + std::vector<std::string>{"2.5"} + wellsAndGrid()},
      {"partial_decaying", 2, head("20", "0.0", "5.0") + std::vector<std::string>{"2.5", "0.01"} + wellsAndGrid()},
      {"partial_constructed", 3,
       head("104", "3.0", "7.0") + std::vector<std::string>{"3", "0 1", "10 3", "20 0"} + wellsAndGrid()},
      {"partial_specified", 4,
       head("20", "3.0", "7.0") + std::vector<std::string>{"3", "0 1", "15 3", "20 0"} + wellsAndGrid()},
      // More nodes (41 x 41 x 40) than the runs render at a time.
      {"many_nodes", 1,
       head("4", "0.0", "10.0") +
           std::vector<std::string>{"1.0", "0", "1", "50.0", "0.0 200.0 5.0", "-100.0 100.0 5.0", "0.0 9.75 0.25"}},
  };
}

struct RunOutput {
  ProgramRun run;
  std::vector<std::string> names;
  std::vector<std::string> files;
};

RunOutput runWithThreads(const ThreadsJob& job, const char* threads) {
  ScratchDir dir;
  dir.write("JOB.INP", crlfLines(job.lines));
  ::setenv("PLUMEX_THREADS", threads, 1);
  RunOutput out;
  out.run = runPlumex(job.program, dir, "JOB\n");
  ::unsetenv("PLUMEX_THREADS");
  out.names = dir.files();
  for (const std::string& name : out.names) out.files.push_back(dir.read(name));
  return out;
}

TEST(Threads, SameBytesWhateverTheNumberOfThreads) {
  for (const ThreadsJob& job : threadsJobs()) {
    SCOPED_TRACE(job.name);
    const RunOutput one = runWithThreads(job, "1");
    ASSERT_EQ(one.run.status, 0) << one.run.console;
    ASSERT_TRUE(std::find(one.names.begin(), one.names.end(), "JOB.UCN") != one.names.end());
    for (const char* threads : {"2", "3"}) {
      SCOPED_TRACE(std::string("threads=") + threads);
      const RunOutput more = runWithThreads(job, threads);
      EXPECT_EQ(more.run.status, 0);
      EXPECT_TRUE(more.run.console == one.run.console) << "console differs";
      ASSERT_EQ(more.names, one.names);
      for (std::size_t f = 0; f < one.names.size(); ++f) {
        EXPECT_TRUE(more.files[f] == one.files[f]) << one.names[f] << " differs";
      }
    }
  }
}

// An unsupported NGAUSS still stops at the first node that needs the rule,
// after that node's progress record, whatever the number of threads.
TEST(Threads, UnsupportedRuleStopsAtTheSameNode) {
  const ThreadsJob job{"unsupported", 3,
                       head("16", "3.0", "7.0") + std::vector<std::string>{"1", "0 1", "0", "1", "10.0", "0.0 10.0 5.0",
                                                                           "0.0 0.0 1.0", "5.0 5.0 1.0"}};
  const RunOutput one = runWithThreads(job, "1");
  const RunOutput two = runWithThreads(job, "2");
  EXPECT_EQ(one.run.status, 0);
  EXPECT_EQ(two.run.console, one.run.console);
  // The source-plane node and then the first node beyond it are shown.
  EXPECT_NE(one.run.console.find("\r   0.000E+00   0.000E+00   5.000E+00\r   5.000E+00   0.000E+00   5.000E+00"),
            std::string::npos);
  EXPECT_NE(one.run.console.find("N=  16 ROOTS"), std::string::npos);
}

// A text distribution file that cannot be written to its end (a file-size
// limit of 3,000,000 bytes): the console still shows the progress record of
// every node of the first time (67240 records of 37 bytes), then the error
// report, whatever the number of threads (the console and the file are
// written at the same time). The file holds the time's record (22 bytes) and
// (3000000 - 22) / 61 = 49179 whole node records, so record 49181 was cut.
TEST(Threads, UnwritableDistributionFileAfterTheTimesProgress) {
  const ThreadsJob job = threadsJobs().back();  // more nodes than the runs render at a time
  std::string first;
  for (const char* threads : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("threads=") + threads);
    ScratchDir dir;
    dir.write("JOB.INP", crlfLines(job.lines));
    ::setenv("PLUMEX_THREADS", threads, 1);
    const ProgramRun run = runPlumex(job.program, dir, "JOB\n", 3000000);
    ::unsetenv("PLUMEX_THREADS");
    EXPECT_EQ(run.status, 4);
    // The grid's last node (200, 100, 9.75), then the report.
    EXPECT_NE(run.console.find("\r   2.000E+02   1.000E+02   9.750E+00\r\n"
                               "Input/output error: cannot write record 49181 of file JOB.ASC"),
              std::string::npos)
        << run.console.substr(run.console.size() - std::min<std::size_t>(run.console.size(), 300));
    if (first.empty()) first = run.console;
    EXPECT_TRUE(run.console == first) << "console differs";
    EXPECT_EQ(dir.read("JOB.ASC").size(), 3000000u);
  }
}

}  // namespace
}  // namespace plumex::test
