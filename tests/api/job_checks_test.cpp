// validate: the programs' messages in the programs' order, each with the value
// it names; none of the programs' count limits; and readJob on good and bad files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "plumex/plumex.hpp"

namespace plumex {
namespace {

// A job every check passes: observation points and a grid included.
Job validJob(int program) {
  // Every table row below starts from this job and changes one or two values, so it must pass
  // every check as each of the four programs. The history points serve programs 3 and 4, CO serves
  // 1 and 2, and the one well, the output times and the grid make the checks on those values run.
  Job job;
  job.program = program;
  ProblemData& p = job.values;
  p.V = 1, p.ALPHAL = 1, p.ALPHATH = 0.1, p.ALPHATV = 0.01, p.DSTAR = 0;
  p.THICK = 10, p.RETARD = 1, p.NGAUSS = 20, p.NTERMS = 50;
  p.WIDTH = 10, p.Z1 = 2, p.Z2 = 7, p.CO = 1;
  p.NHIST = 2, p.HTIME = {0, 10}, p.HCONC = {1, 2};
  p.NOBS = 1, p.XOBS = {10}, p.YOBS = {0}, p.ZOBS = {5};
  // These give NOUT = trunc((10 - 0)/1 + 0.5) + 1 = 11 output times.
  p.tMIN = 0, p.tMAX = 10, p.DELt = 1;
  p.NTIMES = 1, p.TIMES = {10};
  // x from 0 to 10 by 1, y from -5 to 5 by 1 and z from 0 to 10 by 1 make 11 x 11 x 11 nodes. ZMAX
  // = THICK = 10 sits exactly on the "ZMAX must be <= THICK" bound.
  p.XMIN = 0, p.XMAX = 10, p.DX = 1, p.YMIN = -5, p.YMAX = 5, p.DY = 1, p.ZMIN = 0, p.ZMAX = 10, p.DZ = 1;
  return job;
}

// One row: the program the job is checked as, a change made in place to the valid job's values,
// and the JobError's expected message and check() name. The name can differ from the value
// changed: the NOUT row expects "DELt".
struct CheckCase {
  const char* name;
  int program;
  std::function<void(ProblemData&)> change;
  const char* message;
  const char* check;
};

// In the programs' order; the rows that change two values show that the
// earlier check wins.
const CheckCase kChecks[] = {
    {"Z1", 3, [](ProblemData& p) { p.Z1 = -1, p.RETARD = 0; }, "Z1 must be >= 0", "Z1"},
    {"Z2", 3, [](ProblemData& p) { p.Z2 = 11; }, "Z2 must be <= thick", "Z2"},
    {"Z1Z2", 3, [](ProblemData& p) { p.Z1 = 7, p.NGAUSS = 0; }, "Z1 must be < z2", "Z1"},
    {"NGAUSS0", 3, [](ProblemData& p) { p.NGAUSS = 0, p.NTERMS = 0; }, "No Gauss points requested", "NGAUSS"},
    {"NGAUSS257", 3, [](ProblemData& p) { p.NGAUSS = 257; }, "Too many Gauss points requested", "NGAUSS"},
    {"NTERMS", 3, [](ProblemData& p) { p.NTERMS = 0, p.RETARD = 0; }, "No Fourier series terms requested", "NTERMS"},
    {"RETARD", 3, [](ProblemData& p) { p.RETARD = 0, p.ALPHAL = 0; }, "RETARD must be > 0", "RETARD"},
    {"ALPHAL", 3, [](ProblemData& p) { p.ALPHAL = 0; }, "V*ALPHAL+DSTAR must be > 0", "ALPHAL"},
    {"ALPHATH", 3, [](ProblemData& p) { p.ALPHATH = -1; }, "V*ALPHATH+DSTAR must be > 0", "ALPHATH"},
    {"ALPHATV", 3, [](ProblemData& p) { p.ALPHATV = -1, p.HTIME[0] = -1; }, "V*ALPHATV+DSTAR must be >= 0", "ALPHATV"},
    {"CO1", 1, [](ProblemData& p) { p.CO = 0, p.XOBS[0] = -1; }, "PATCH CONCENTRATION MUST BE > 0.0", "CO"},
    {"CO2", 2, [](ProblemData& p) { p.CO = -1; }, "PATCH CONCENTRATION MUST BE > 0.0", "CO"},
    {"NHIST0", 3, [](ProblemData& p) { p.NHIST = 0; }, "No history points specified", "NHIST"},
    {"MAXHIST", 3, [](ProblemData& p) { p.NHIST = 101, p.HTIME.assign(101, 1.0), p.HCONC.assign(101, 1.0); },
     "Too many history points times specified", "NHIST"},
    {"HTIME", 4, [](ProblemData& p) { p.HTIME[1] = -1; }, "Invalid time history value", "HTIME"},
    {"HCONC4", 4, [](ProblemData& p) { p.HCONC[1] = -1, p.XOBS[0] = -1; }, "Inflow concentration negative!", "HCONC"},
    {"XOBS", 3, [](ProblemData& p) { p.XOBS[0] = -1, p.tMIN = -1; }, "Invalid x-location", "XOBS"},
    {"ZOBS", 3, [](ProblemData& p) { p.ZOBS[0] = 10.5; }, "Invalid z-location", "ZOBS"},
    {"tMIN", 3, [](ProblemData& p) { p.tMIN = -1, p.XMIN = -1; }, "tMIN must be >= 0", "tMIN"},
    {"tMAX", 3, [](ProblemData& p) { p.tMAX = -1; }, "tMAX must be >= tMIN", "tMAX"},
    {"DELt", 3, [](ProblemData& p) { p.DELt = 0; }, "DELt must be > 0", "DELt"},
    {"NOUT", 3, [](ProblemData& p) { p.DELt = 1e-300; }, "Too many output times requested", "DELt"},
    {"XMIN", 3, [](ProblemData& p) { p.XMIN = -1; }, "XMIN must be >= 0", "XMIN"},
    {"XMAX", 3, [](ProblemData& p) { p.XMAX = -1; }, "XMAX must be >= XMIN", "XMAX"},
    {"DX", 3, [](ProblemData& p) { p.DX = 0; }, "DX must be > 0", "DX"},
    {"YMAX", 3, [](ProblemData& p) { p.YMAX = -6; }, "YMAX must be >= YMIN", "YMAX"},
    {"DY", 3, [](ProblemData& p) { p.DY = -1; }, "DY must be > 0", "DY"},
    {"ZMIN", 3, [](ProblemData& p) { p.ZMIN = -1; }, "ZMIN must be >= 0", "ZMIN"},
    {"ZMAXMIN", 3, [](ProblemData& p) { p.ZMIN = 5, p.ZMAX = 4; }, "ZMAX must be >= ZMIN", "ZMAX"},
    {"ZMAX", 3, [](ProblemData& p) { p.ZMAX = 11; }, "ZMAX must be <= THICK", "ZMAX"},
    {"DZ", 3, [](ProblemData& p) { p.DZ = 0, p.TIMES[0] = -1; }, "DZ must be > 0", "DZ"},
    {"TIMES", 3, [](ProblemData& p) { p.TIMES[0] = -1; }, "Invalid time value", "TIMES"},
    {"NX", 3, [](ProblemData& p) { p.DX = 1e-300; }, "No X points requested", "DX"},
    // After every check of the programs: a rule the kernel has no table for.
    {"NGAUSS7", 3, [](ProblemData& p) { p.NGAUSS = 7; },
     "No Gauss-Legendre rule of NGAUSS = 7 points (4, 5, 6, 10, 15, 20, 60, 104 or 256)", "NGAUSS"},
    // Only a job made by hand can have a list that disagrees with its count.
    {"NOBScount", 3, [](ProblemData& p) { p.NOBS = 2; }, "NOBS = 2 but XOBS, YOBS, ZOBS holds 1 entries", "NOBS"},
};

// Each row gets a fresh validJob, so changes never carry over between rows. An exception other
// than JobError is not caught here and fails the test.
TEST(Validate, MessagesAndChecksInTheProgramsOrder) {
  for (const CheckCase& row : kChecks) {
    SCOPED_TRACE(row.name);
    Job job = validJob(row.program);
    row.change(job.values);
    try {
      validate(job);
      // ADD_FAILURE rather than FAIL keeps the loop going, so every row that is not refused gets
      // reported.
      ADD_FAILURE() << "no JobError";
    } catch (const JobError& error) {
      EXPECT_STREQ(error.what(), row.message);
      EXPECT_EQ(error.check(), row.check);
    }
  }
}

// The expected messages print these as "nan", "inf" and "-inf".
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A NaN passes every check (a comparison with it is false) and an infinite
// value most: each is refused before the checks, named as the input file's
// remarks name it, whatever else is wrong with the job.
const CheckCase kNotFinite[] = {
    {"V", 1, [](ProblemData& p) { p.V = NaN, p.Z1 = -1; }, "V = nan is not a finite number", "V"},
    {"RETARD", 1, [](ProblemData& p) { p.RETARD = INF; }, "RETARD = inf is not a finite number", "RETARD"},
    {"THICK", 1, [](ProblemData& p) { p.THICK = INF; }, "THICK = inf is not a finite number", "THICK"},
    {"Z2", 1, [](ProblemData& p) { p.Z2 = -INF; }, "Z2 = -inf is not a finite number", "Z2"},
    {"CO", 2, [](ProblemData& p) { p.CO = NaN; }, "CO = nan is not a finite number", "CO"},
    {"SRCDECAY", 2, [](ProblemData& p) { p.SRCDECAY = NaN; }, "SRCDECAY = nan is not a finite number", "SRCDECAY"},
    {"HTIME", 4, [](ProblemData& p) { p.HTIME[1] = NaN; }, "HTIME(2) = nan is not a finite number", "HTIME"},
    {"HCONC", 3, [](ProblemData& p) { p.HCONC[0] = -INF; }, "HCONC(1) = -inf is not a finite number", "HCONC"},
    {"YOBS", 1, [](ProblemData& p) { p.YOBS[0] = NaN; }, "YOBS(1) = nan is not a finite number", "YOBS"},
    {"DELt", 1, [](ProblemData& p) { p.DELt = INF; }, "DELt = inf is not a finite number", "DELt"},
    {"TIMES", 1, [](ProblemData& p) { p.TIMES[0] = NaN; }, "TIMES(1) = nan is not a finite number", "TIMES"},
    {"YMAX", 1, [](ProblemData& p) { p.YMAX = INF; }, "YMAX = inf is not a finite number", "YMAX"},
    {"DZ", 1, [](ProblemData& p) { p.DZ = NaN; }, "DZ = nan is not a finite number", "DZ"},
};

// The V row also sets Z1 = -1, which alone fails "Z1 must be >= 0". Expecting the finiteness
// message proves that check runs first. List entries are named from 1: HTIME[1] appears as
// HTIME(2).
TEST(Validate, RefusesValuesThatAreNotFinite) {
  for (const CheckCase& row : kNotFinite) {
    SCOPED_TRACE(row.name);
    Job job = validJob(row.program);
    row.change(job.values);
    try {
      validate(job);
      ADD_FAILURE() << "no JobError";
    } catch (const JobError& error) {
      EXPECT_STREQ(error.what(), row.message);
      EXPECT_EQ(error.check(), row.check);
    }
  }
}

// A value the program does not read is not the job's: CO of a history job,
// the wells of a job without breakthrough curves, the grid without distributions.
TEST(Validate, ValuesTheProgramDoesNotUseMayBeAnything) {
  // As program 3, a history job, CO and SRCDECAY are not read. NOBS = 0 and NTIMES = 0 take the
  // wells and the grid out, so the NaN in XOBS, TIMES and DX and the infinite tMAX all pass.
  Job job = validJob(3);
  ProblemData& p = job.values;
  p.CO = NaN, p.SRCDECAY = INF;
  p.NOBS = 0, p.XOBS[0] = NaN, p.tMAX = INF;
  p.NTIMES = 0, p.TIMES[0] = NaN, p.DX = NaN;
  EXPECT_NO_THROW(validate(job));
  // As program 1, CO is read again and must be finite and positive, so it is reset to 1. HTIME is
  // no longer read, so its NaN passes.
  job.program = 1, p.HTIME[0] = NaN, p.CO = 1;
  EXPECT_NO_THROW(validate(job));
}

// The reproducer: a history time that is NaN gave a negative concentration.
TEST(Validate, EvaluationRefusesAJobWithANaN) {
  // breakthrough validates the job before it evaluates, so it throws the JobError validate would
  // throw instead of returning a value.
  Job job = validJob(4);
  job.values.HTIME[1] = NaN;
  const std::vector<Point> well{{10, 0, 5}};
  try {
    breakthrough(job, well, std::vector<double>{100});
    ADD_FAILURE() << "no JobError";
  } catch (const JobError& error) {
    EXPECT_STREQ(error.what(), "HTIME(2) = nan is not a finite number");
  }
}

// The counts go past the programs' limits. x runs (300 - 0)/1 + 1 = 301 nodes, y runs (130 +
// 130)/1 + 1 = 261, and z runs 10/0.1 + 1 = 101. jobGrid expands all of them.
TEST(Validate, NoCountLimits) {
  for (int program = 1; program <= 4; ++program) {
    Job job = validJob(program);
    ProblemData& p = job.values;
    p.NOBS = 12, p.XOBS.assign(12, 5.0), p.YOBS.assign(12, 0.0), p.ZOBS.assign(12, 5.0);
    p.NTIMES = 11, p.TIMES.assign(11, 5.0);
    p.XMAX = 300, p.YMIN = -130, p.YMAX = 130, p.DZ = 0.1;  // 301 x 261 x 101 nodes
    EXPECT_NO_THROW(validate(job)) << program;
    const GridAxes grid = jobGrid(job);
    EXPECT_EQ(grid.x.size(), 301u);
    EXPECT_EQ(grid.y.size(), 261u);
    EXPECT_EQ(grid.z.size(), 101u);
  }
}

// The axes and output times as the programs count them: node i at MIN + (i-1) D,
// NOUT = trunc((tMAX - tMIN)/DELt + 0.5) + 1, evaluated in extended precision
// (tMAX = 0.25, DELt = 0.1 gives 3 times).
TEST(Validate, JobGridAndOutputTimes) {
  // The double 0.1 is slightly above one tenth, so 0.25/0.1 is just under 2.5 and the sum with 0.5
  // just under 3. In extended precision trunc gives 2, so NOUT = 3. In double precision the
  // quotient rounds to 2.5 and would give 4.
  Job job = validJob(1);
  job.values.tMIN = 0, job.values.tMAX = 0.25, job.values.DELt = 0.1;
  EXPECT_EQ(jobOutputTimes(job), (std::vector<double>{0.0, 0.1, 0.2}));
  // From -0.3 to 0.3 by 0.1 there are 7 nodes. The exact comparison pins node 4 to YMIN + 4*DY,
  // not to a running sum of steps.
  job.values.YMIN = -0.3, job.values.YMAX = 0.3, job.values.DY = 0.1;
  const GridAxes grid = jobGrid(job);
  ASSERT_EQ(grid.y.size(), 7u);
  EXPECT_EQ(grid.y[4], -0.3 + 4.0 * 0.1);
  // With no wells and no distribution times, the job has neither output times nor a grid, whatever
  // tMIN to DZ hold.
  job.values.NOBS = 0, job.values.NTIMES = 0;
  EXPECT_TRUE(jobOutputTimes(job).empty());
  EXPECT_TRUE(jobGrid(job).x.empty());
}

// A bad well coordinate is named by the job value it stands for: XOBS for x < 0, and ZOBS for z
// outside 0 to THICK = 10. Times and axes are refused the same way, and a changed job value is
// checked again at evaluation.
TEST(Validate, EvaluationChecksWellsAxesAndTimes) {
  const Job job = validJob(3);
  const std::vector<double> times{1};
  const struct {
    std::vector<Point> wells;
    const char* check;
  } wells[] = {{{{-1, 0, 5}}, "XOBS"}, {{{1, 0, -1}}, "ZOBS"}, {{{1, 0, 10.5}}, "ZOBS"}};
  for (const auto& row : wells) {
    try {
      breakthrough(job, row.wells, times);
      ADD_FAILURE() << row.check;
    } catch (const JobError& error) {
      EXPECT_EQ(error.check(), row.check);
    }
  }
  const std::vector<Point> well{{1, 0, 5}};
  EXPECT_THROW(breakthrough(job, well, std::vector<double>{-1}), JobError);
  EXPECT_THROW(distribution(job, GridAxes{{-1}, {0}, {1}}, times), JobError);
  EXPECT_THROW(distribution(job, GridAxes{{1}, {0}, {11}}, times), JobError);
  EXPECT_THROW(distribution(job, GridAxes{{1}, {0}, {1}}, std::vector<double>{-1}), JobError);
  Job changed = job;
  changed.values.RETARD = 0;
  EXPECT_THROW(breakthrough(changed, well, times), JobError);
  // A program outside 1 to 4 is std::invalid_argument, not a JobError.
  changed.program = 5;
  EXPECT_THROW(validate(changed), std::invalid_argument);
}

// Wells, axes and times given to an evaluation: named as the caller passed
// them, counted from 0.
TEST(Validate, EvaluationRefusesArgumentsThatAreNotFinite) {
  // message folds check() and what() into one string, so both are compared at once. Argument
  // indices count from 0 (wells[1], times[1]), unlike job lists, which count from 1 (HTIME(2)).
  const Job job = validJob(1);
  const std::vector<double> times{1};
  const auto message = [](auto&& evaluate) -> std::string {
    try {
      evaluate();
    } catch (const JobError& error) {
      return error.check() + ": " + error.what();
    }
    return "no JobError";
  };
  const std::vector<Point> wells{{1, 0, 5}, {2, NaN, 5}};
  EXPECT_EQ(message([&] { breakthrough(job, wells, times); }), "YOBS: wells[1].y = nan is not a finite number");
  const std::vector<Point> far{{INF, 0, 5}};
  EXPECT_EQ(message([&] { breakthrough(job, far, times); }), "XOBS: wells[0].x = inf is not a finite number");
  // Only the finite first well is kept, so the -inf time is the first bad value. A bad evaluation
  // time is named tMIN.
  EXPECT_EQ(message([&] {
              breakthrough(job, std::span(wells).first(1), std::vector<double>{1, -INF});
            }),
            "tMIN: times[1] = -inf is not a finite number");
  EXPECT_EQ(message([&] {
              distribution(job, GridAxes{{0, 1}, {-1, NaN, 1}, {1}}, times);
            }),
            "YMIN: y[1] = nan is not a finite number");
  EXPECT_EQ(message([&] {
              distribution(job, GridAxes{{1}, {0}, {INF}}, times);
            }),
            "ZMIN: z[0] = inf is not a finite number");
  EXPECT_EQ(message([&] {
              distribution(job, GridAxes{{1}, {0}, {1}}, std::vector<double>{NaN});
            }),
            "TIMES: times[0] = nan is not a finite number");
}

// write always overwrites the same file under gtest's temporary folder. Binary mode writes the
// "\r\n" endings unchanged.
class ReadJob : public testing::Test {
 protected:
  std::filesystem::path write(const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "readjob_test.INP";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// Exact equality on doubles requires each decimal in the file to be read to the same double its
// literal here gives.
TEST_F(ReadJob, ReadsEveryValueAsTheProgramsDo) {
  const Job job = readJob(std::string(PLUMEX_SOURCE_DIR) + "/examples/LAGOON.INP", 3);
  EXPECT_EQ(job.program, 3);
  EXPECT_EQ(job.values.V, 0.3);
  EXPECT_EQ(job.values.DSTAR, 1.7e-4);
  EXPECT_EQ(job.values.NGAUSS, 104);
  EXPECT_EQ(job.values.TIMES, (std::vector<double>{1095.0, 2190.0}));
  EXPECT_EQ(job.values.TITLE.size(), 80u);
  EXPECT_NO_THROW(validate(job));
}

// Twelve distribution times: the programs keep ten and refuse the job; the
// library keeps them all.
TEST_F(ReadJob, KeepsMoreTimesThanThePrograms) {
  // The records are in the programs' order, with NTIMES = 12 as the last record of this line. All
  // twelve times follow on one line, then one MIN MAX D line for each of x, y and z.
  std::string text = "T\r\n1\r\n1\r\n0.1\r\n0.01\r\n0\r\n10\r\n0\r\n1\r\n20\r\n50\r\n10\r\n0\r\n10\r\n1\r\n0\r\n12\r\n";
  for (int k = 1; k <= 12; ++k) text += std::to_string(k) + " ";
  text += "\r\n0 10 1\r\n-5 5 1\r\n0 10 1\r\n";
  const Job job = readJob(write(text), 1);
  EXPECT_EQ(job.values.NTIMES, 12);
  ASSERT_EQ(job.values.TIMES.size(), 12u);
  EXPECT_EQ(job.values.TIMES[11], 12.0);
  EXPECT_NO_THROW(validate(job));
}

TEST_F(ReadJob, ErrorsNameTheFileAndRecord) {
  try {
    readJob("no/such/JOB.INP", 1);
    ADD_FAILURE();
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(), "no/such/JOB.INP: cannot be opened");
  }
  // Only a regular file is opened: a FIFO would wait for a writer for ever.
  const std::filesystem::path fifo = std::filesystem::path(testing::TempDir()) / "readjob_fifo.INP";
  // The FIFO is removed first so that one left by an earlier run cannot make mkfifo fail.
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [path, kind] : {std::pair{fifo, "a FIFO"},
                                   {std::filesystem::path("/dev/zero"), "a device"},
                                   {std::filesystem::path(testing::TempDir()), "a folder"}}) {
    try {
      readJob(path, 1);
      ADD_FAILURE() << path;
    } catch (const InputError& error) {
      EXPECT_EQ(error.what(), path.string() + ": is " + kind + ", not an input file");
    }
  }
  std::filesystem::remove(fifo);
  // "abc" is the fourth line, hence ":4:" in the message: lines are counted from 1.
  const std::filesystem::path path = write("T\r\n1\r\n1\r\nabc\r\n");
  try {
    readJob(path, 1);
    ADD_FAILURE();
  } catch (const InputError& error) {
    EXPECT_EQ(error.what(), path.string() + ":4: holds a value that is not a number");
  }
  // The file is unreadable, yet the result is std::invalid_argument, not InputError: program 0 is
  // refused before the file is read.
  EXPECT_THROW(readJob(path, 0), std::invalid_argument);
}

}  // namespace
}  // namespace plumex
