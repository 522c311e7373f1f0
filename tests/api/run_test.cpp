// plumex::run against the programs themselves: every file of each bundled job
// byte for byte, and what a refused job, a bad stem and an unwritable folder give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../programs/harness.hpp"
#include "plumex/plumex.hpp"

namespace plumex {
namespace {

using test::ScratchDir;

struct Example {
  const char* stem;
  int program;
};
constexpr Example kExamples[] = {{"LANDFILL", 1}, {"TANKLEAK", 2}, {"LAGOON", 3}, {"PLANT", 4}};

// Each bundled job runs twice, once through the program itself and once through the library, and
// the two sets of files must match in names and bytes.
TEST(Run, WritesTheProgramsFilesByteForByte) {
  for (const Example& example : kExamples) {
    SCOPED_TRACE(example.stem);
    const std::string stem = example.stem;
    ScratchDir byProgram, byLibrary;
    const Job job = readJob(std::filesystem::path(PLUMEX_SOURCE_DIR) / "examples" / (stem + ".INP"), example.program);
    // The program reads the library's input file, which reads back to the same job.
    byProgram.write(stem + ".INP", inputFileText(job));
    ASSERT_EQ(test::runPlumex(example.program, byProgram, stem + "\n").status, 0);
    // The library writes into a fresh out folder, so the directory listing below holds only what
    // run created.
    run(job, byLibrary.work() / "out", stem);
    // directory_iterator yields no fixed order, so the names are sorted before the vector
    // comparison with the program's list.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(byLibrary.work() / "out")) {
      files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, byProgram.files());
    for (const std::string& name : byProgram.files()) {
      EXPECT_EQ(ScratchDir::readBytes(byLibrary.work() / "out" / name), byProgram.read(name)) << name;
    }
  }
}

// RETARD = 0 is refused. The input and listing files are still written, but no .OBS file is.
TEST(Run, RefusedJobRaisesJobErrorAndLeavesTheListing) {
  Job job = readJob(std::filesystem::path(PLUMEX_SOURCE_DIR) / "examples/LAGOON.INP", 3);
  job.values.RETARD = 0;
  ScratchDir dir;
  try {
    run(job, dir.work(), "BAD");
    // FAIL returns from the test, so reaching it means run came back without throwing.
    FAIL() << "no JobError";
  } catch (const JobError& e) {
    EXPECT_STREQ(e.what(), "RETARD must be > 0");
    EXPECT_EQ(e.check(), "RETARD");
  }
  EXPECT_TRUE(dir.exists("BAD.INP"));
  EXPECT_TRUE(dir.exists("BAD.LST"));
  EXPECT_FALSE(dir.exists("BAD.OBS"));
}

// What only a run refuses (validate has no count limits and stops short of
// the first integral) names its value too.
TEST(Run, RefusalsOfTheRunNameTheirValue) {
  // Each row edits the LAGOON job's values in place through `change`. The exception's text and its
  // check name must both match exactly.
  struct Row {
    const char* what;
    void (*change)(ProblemData&);
    const char* message;
    const char* check;
  };
  // Eleven wells come with eleven coordinates each, so only the count can be what is refused; the
  // comma operator chains the four assignments.
  const Row kRows[] = {
      {"eleven wells",
       [](ProblemData& p) { p.NOBS = 11, p.XOBS.assign(11, 10.0), p.YOBS.assign(11, 0.0), p.ZOBS.assign(11, 1.0); },
       "Too many observation points requested", "NOBS"},
      {"a rule without a table", [](ProblemData& p) { p.NGAUSS = 7; },
       "***** ERROR FLAG FROM SUBROUTINE DGAUSS ***** SUBROUTINE DGAUSS DOES NOT CONTAIN THE N= 7 ROOTS AND WEIGHT "
       "FACTORS FOR THE GAUSS-LEGENDRE QUADRADURE INTEGRATION SCHEME, THEY MUST BE ADDED PROGRAM SHALL END AFTER "
       "FORMAT 4000 IN SUBROUTINE DGAUSS",
       "NGAUSS"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    Job job = readJob(std::filesystem::path(PLUMEX_SOURCE_DIR) / "examples/LAGOON.INP", 3);
    row.change(job.values);
    ScratchDir dir;
    try {
      run(job, dir.work(), "BAD");
      // ADD_FAILURE, unlike FAIL, lets the remaining rows still run.
      ADD_FAILURE() << "no JobError";
    } catch (const JobError& e) {
      EXPECT_STREQ(e.what(), row.message);
      EXPECT_EQ(e.check(), row.check);
    }
  }
}

TEST(Run, RefusesBadStemsAndUnwritableFolders) {
  const Job job = readJob(std::filesystem::path(PLUMEX_SOURCE_DIR) / "examples/LANDFILL.INP", 1);
  ScratchDir dir;
  // An empty stem, one with a blank and one with a slash each throw std::invalid_argument.
  for (const char* stem : {"", "a b", "sub/JOB"}) {
    EXPECT_THROW(run(job, dir.work(), stem), std::invalid_argument) << stem;
  }
  // A plain file named FILE makes FILE/out impossible to create as a folder, and run reports that
  // as an InputError.
  dir.write("FILE", "x");
  EXPECT_THROW(run(job, dir.work() / "FILE" / "out", "JOB"), InputError);
}

}  // namespace
}  // namespace plumex
