// Reading a finished job back through the products: the fixture's values, and
// the one-line refusals of missing or inconsistent files. The readers' pieces
// are tested with the library (tests/api/program_files_test.cpp).
#include "run/job_results.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "post_fixture.hpp"

namespace plumex::test {
namespace {

using JobFiles = FinishedJobFixture;

// Checks values from each product of the fixture: the curve times, single curve entries including
// a tiny value, a huge value, NaN and a negative value (compared exactly, so each must come back
// unchanged), then every node of every distribution against fixtureValue.
TEST_F(JobFiles, ReadsTheFixtureBack) {
  const post::FinishedJob job = post::readFinishedJob(stem());
  EXPECT_EQ(job.program.number, 1);
  ASSERT_EQ(job.curves.times, (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(job.curves.concentration[1][0], 12.34);
  EXPECT_EQ(job.curves.concentration[1][2], 1e-100);
  EXPECT_TRUE(std::isnan(job.curves.concentration[1][3]));
  EXPECT_EQ(job.curves.concentration[1][5], -0.07);  // from the continuation line
  EXPECT_EQ(job.curves.concentration[2][1], 1.5e105);
  ASSERT_EQ(job.distributions.size(), 2u);
  // The loops count times and nodes from 1, while distributions is indexed from 0 (hence n - 1)
  // and nodeIndex turns the 1-based (i, j, k) into the flat position in the grid's concentration
  // array.
  for (int n = 1; n <= kTimes; ++n) {
    for (int k = 1; k <= kNZ; ++k) {
      for (int j = 1; j <= kNY; ++j) {
        for (int i = 1; i <= kNX; ++i) {
          EXPECT_EQ(job.distributions[n - 1].concentration[post::nodeIndex(job.grid, i, j, k)],
                    fixtureValue(n, i, j, k));
        }
      }
    }
  }
}

// Every refusal is one line on the error stream and exit status 2.
TEST_F(JobFiles, MissingOrInconsistentFilesEndWithOneLine) {
  // Untouched copies of the fixture's UCN and OBS texts; each case spoils a fresh copy, so one
  // case's edit never reaches the next.
  const std::string layers = fixtureLayerFile();
  const std::string obs = kFixtureObservations;
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* expected;  // the message, the scratch folder left out
  };
  const std::vector<Case> cases = {
      {"UCN cut short", [&] { writeFile(file(".UCN"), layers.substr(0, layers.size() - 1)); },
       "JOB.UCN: record 8 at byte 271: trailing marker cut off by the end of the file"},
      {"UCN with a layer too many", [&] { writeFile(file(".UCN"), layers + layers.substr(0, layers.size() / 4)); },
       "JOB.UCN: 10 records where 2 times of 2 layers need 8 (is the run finished?)"},
      {"UCN of another grid",
       [&] {
         std::string spoilt = layers;
         spoilt[1 + 32] = 4;  // NX of the first header
         writeFile(file(".UCN"), spoilt);
       },
       "JOB.UCN: record 1 holds columns 4, rows 2, layer 1 where the input's grid gives columns 3, rows 2, layer 1"},
      {"UCN of another time",
       [&] {
         std::string spoilt = layers;
         spoilt.replace(1 + 12, 4, std::string("\0\0\xC0\x40", 4));  // 6.0f
         writeFile(file(".UCN"), spoilt);
       },
       "JOB.UCN: record 1 holds time 6 where the input's distribution time is 5"},
      {"UCN layer array too short",
       [&] {
         // Hand-built first two records: a layer header, then a layer array of 20 bytes where 3
         // columns by 2 rows of 4-byte values need 24. The prefix is 4 bytes shorter than the
         // original's, so the original's remaining records are appended from spoilt.size() + 4 and
         // line up as before.
         std::string spoilt = framedRecord(layerHeader(5.0f, kNX, kNY, 1), 1) + framedRecord(std::string(20, '\0'), 4);
         writeFile(file(".UCN"), spoilt + layers.substr(spoilt.size() + 4));
       },
       "JOB.UCN: record 2 holds 20 bytes where a layer of the input's grid has 24"},
      {"UCN missing", [&] { std::filesystem::remove(file(".UCN")); },
       "cannot read JOB.UCN: No such file or directory (has the job been run?)"},
      {"OBS cut short", [&] { writeFile(file(".OBS"), obs.substr(0, obs.size() - 30)); },
       "JOB.OBS: 5 lines where 3 output times of 6 wells need 6 (is the run finished?)"},
      {"OBS with letters",
       [&] {
         std::string spoilt = obs;
         // Breaks one number in place with a text of the same length, so the fixed columns of the
         // line stay where they were.
         spoilt.replace(spoilt.find("1.234E+01"), 9, "1.234X+01");
         writeFile(file(".OBS"), spoilt);
       },
       "JOB.OBS: line 3 has no number in columns 22 to 33"},
      {"OBS of other times",
       [&] {
         std::string spoilt = obs;
         spoilt.replace(spoilt.find("1.000E+01"), 9, "1.100E+01");
         writeFile(file(".OBS"), spoilt);
       },
       "JOB.OBS: output time 2 reads 11 where the input gives 10"},
      {"listing of no program", [&] { writeFile(file(".LST"), "Plumex1\r\n"); },
       "JOB.LST: the first line does not name the program (Plumex1 to Plumex4); has the job run?"},
      {"input cut short",
       [&] {
         const std::string input = kFixtureInput;
         // Cutting the input just before the NTIMES line makes the program's reader hit the end of
         // the file partway through its records.
         writeFile(file(".INP"), input.substr(0, input.find("2     NTIMES")));
       },
       "JOB.LST names Plumex1, but Plumex1 cannot read JOB.INP (Input/output error: end of file while reading record "
       "24 "
       "of file JOB.INP): is it another program's job?"},
      {"input of an invalid grid",
       [&] {
         std::string input = kFixtureInput;
         // The 13-character text is replaced by one of equal length, so only DX changes, to -1,
         // and the rest of the line keeps its columns.
         input.replace(input.find("0.0 20.0 10.0\r\n-5.0"), 13, "0.0 20.0 -1.0");
         writeFile(file(".INP"), input);
       },
       "JOB.INP: DX must be > 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilds the finished job before each case, since every spoil damages a file, writes a
    // truncated one or removes one; without this, the damages would pile up and later cases would
    // meet the wrong refusal.
    SetUp();
    c.spoil();
    // Each refusal must leave the output stream empty and put its one line on the error stream.
    EXPECT_EQ(post({"info", stem()}), 2);
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_EQ(shown(err), "plumex: " + std::string(c.expected) + "\n");
  }
}

}  // namespace
}  // namespace plumex::test
