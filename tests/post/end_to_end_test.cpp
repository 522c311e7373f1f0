// plumex as a program on a job that plumex1 has really run: the grid table
// puts every value at the node where JOBID.ASC, written by the program itself
// with coordinates, has it; and the refusals reach the shell as one line and
// status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>

#include "post_fixture.hpp"
#include "run/job_results.hpp"

namespace plumex::test {
namespace {

class RealJob : public FinishedJobFixture {
 protected:
  int run(const std::string& command) {
    const int status = std::system(("cd '" + dir.string() + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(RealJob, GridTableMatchesTheProgramsTextDistribution) {
  std::filesystem::remove(file(".LST")), std::filesystem::remove(file(".OBS")), std::filesystem::remove(file(".UCN"));
  ASSERT_EQ(run("printf 'JOB\\n' | '" PLUMEX_BIN_DIR "/plumex1' > console.txt"), 0);
  ASSERT_EQ(run("'" PLUMEX_BIN_DIR "/plumex' export JOB > note.txt 2> error.txt"), 0) << readFile(dir / "error.txt");

  // JOBID.ASC: per time a line with the time, then x, y, z, c per node, in the
  // grid table's order; values there have four significant digits.
  std::istringstream asc(readFile(file(".ASC")));
  std::istringstream table(readFile(file("_grid.csv")));
  std::string line;
  std::getline(table, line);
  int rows = 0;
  for (int n = 1; n <= kTimes; ++n) {
    std::getline(asc, line);
    for (int node = 0; node < kNX * kNY * kNZ; ++node, ++rows) {
      ASSERT_TRUE(std::getline(asc, line));
      const std::vector<double> ascValues = {
          *post::readExponentField(line.substr(8, 12)), *post::readExponentField(line.substr(21, 12)),
          *post::readExponentField(line.substr(34, 12)), *post::readExponentField(line.substr(47, 12))};
      ASSERT_TRUE(std::getline(table, line));
      double t, x, y, z, c;
      ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf", &t, &x, &y, &z, &c), 5) << line;
      EXPECT_EQ(t, kT[n - 1]);
      EXPECT_EQ(x, ascValues[0]);
      EXPECT_EQ(y, ascValues[1]);
      EXPECT_EQ(z, ascValues[2]);
      EXPECT_NEAR(c, ascValues[3], 5.01e-4 * std::fabs(c) + 1e-30) << line;
    }
  }
  EXPECT_FALSE(std::getline(table, line)) << "extra row: " << line;
  EXPECT_EQ(rows, kTimes * kNX * kNY * kNZ);
}

TEST_F(RealJob, RefusalIsOneLineAndStatusTwo) {
  struct Case {
    const char* what;
    const char* command;    // run in the job's folder
    const char* beginning;  // of the one line on the error stream
  };
  const Case kCases[] = {
      {"no layer file", "rm JOB.UCN && '" PLUMEX_BIN_DIR "/plumex' info JOB", "plumex: cannot read JOB.UCN"},
      {"no job", "'" PLUMEX_BIN_DIR "/plumex' export NOJOB", "plumex: cannot read NOJOB.LST"},
      // PLplot without any driver would end the process on its own.
      {"no plot drivers", "mkdir -p none && PLPLOT_DRV_DIR=none '" PLUMEX_BIN_DIR "/plumex' plot JOB",
       "plumex: PLplot: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    EXPECT_EQ(run(std::string(c.command) + " > out.txt 2> error.txt < /dev/null"), 2);
    const std::string error = readFile(dir / "error.txt");
    EXPECT_EQ(error.rfind(c.beginning, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    EXPECT_EQ(readFile(dir / "out.txt"), "");
  }
}

}  // namespace
}  // namespace plumex::test
