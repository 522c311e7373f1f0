// The template of each program is a job that reads, passes the programs'
// checks and goes through its input file unchanged; the examples do the same.
#include "jobs/job_template.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "../programs/harness.hpp"
#include "driver/input_file.hpp"
#include "driver/validation.hpp"
#include "job_file.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/limits.hpp"
#include "plumex/plumex.hpp"
#include "records/run_stop.hpp"
#include "same_values.hpp"

namespace plumex::jobs {
namespace {

const Program* PROGRAMS[] = {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4};

// Runs the programs' checks in their order; "" when all pass, else the message.
std::string programsCheck(const Job& job) {
  try {
    const ProblemData& p = job.values;
    validatePatch(p);
    validateSolutionParameters(p);
    validateTransport(p);
    validateSource(p, *PROGRAMS[job.program - 1]);
    if (p.NOBS > 0) validateObservations(p);
    if (p.NTIMES > 0) {
      validateGrid(p);
      validateDistributionCounts(p, gridCount(p.XMIN, p.XMAX, p.DX), gridCount(p.YMIN, p.YMAX, p.DY),
                                 gridCount(p.ZMIN, p.ZMAX, p.DZ));
    }
  } catch (const records::RunStop& stop) {
    return stop.message.empty() ? "stopped" : stop.message;
  }
  return "";
}

// The job's input file, read back by the programs' reader.
ProblemData throughInputFile(const Job& job) {
  records::TextInput in = records::TextInput::fromBytes(inputFileText(job), "JOB.INP");
  return readInputFile(in, *PROGRAMS[job.program - 1]);
}

TEST(JobTemplate, EachProgramsTemplateIsAValidJob) {
  for (int program = 1; program <= 4; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    const std::string name = "TEMPLATE" + std::to_string(program) + ".toml";
    const JobDefinition definition = JobDefinition::fromToml(test::writeJobFile(name, jobTemplate(program)));
    EXPECT_EQ(definition.program(), program);
    const Job job = definition.derive();
    EXPECT_EQ(programsCheck(job), "");
    EXPECT_EQ(job.values.NOBS, 1);
    EXPECT_EQ(job.values.NTIMES, 3);
    EXPECT_DOUBLE_EQ(job.values.TIMES[2], 7305);  // 20 yr in days
    test::expectSameValues(job.values, throughInputFile(job));
  }
  EXPECT_THROW(jobTemplate(0), std::invalid_argument);
}

// The template states the programs' limits in its remarks: the published ones.
TEST(JobTemplate, RemarksStateThePublishedLimits) {
  const auto n = [](std::int64_t v) { return std::to_string(v); };
  const std::string constant = jobTemplate(1);
  for (const std::string& remark :
       {"# at most " + n(TITLEWIDTH) + " characters", "# Gauss points: " + gaussSizesText(),
        "# Observation wells for breakthrough curves, at most " + n(MAXOBS) + " (",
        "# Concentration grids at up to " + n(MAXTIMES) + " times",
        "# " + n(MAXNX) + " nodes along x, " + n(MAXNY) + " along y and " + n(MAXNZ) + " along z."}) {
    EXPECT_NE(constant.find(remark), std::string::npos) << remark;
  }
  EXPECT_NE(jobTemplate(3).find("points, at most " + n(MAXPOINTS) + ", times"), std::string::npos);
  EXPECT_NE(jobTemplate(4).find("at most\n# " + n(MAXSTEPS) + ", times"), std::string::npos);
}

TEST(JobTemplate, ExamplesGoThroughTheirInputFilesUnchanged) {
  for (const char* name : {"LANDFILL", "TANKLEAK", "LAGOON", "PLANT"}) {
    SCOPED_TRACE(name);
    const Job job =
        JobDefinition::fromToml(std::filesystem::path(PLUMEX_SOURCE_DIR) / "examples" / (std::string(name) + ".toml"))
            .derive();
    EXPECT_EQ(programsCheck(job), "");
    test::expectSameValues(job.values, throughInputFile(job));
  }
}

}  // namespace
}  // namespace plumex::jobs

namespace plumex::jobs {
namespace {

// A TOML example run through its input file gives the same bytes in every file
// and on the console as the example's own input file.
TEST(JobRun, TomlExamplesRunAsTheirInputFiles) {
  for (auto [name, program] : {std::pair{"TANKLEAK", 2}, {"LAGOON", 3}}) {
    SCOPED_TRACE(name);
    const std::filesystem::path examples = std::filesystem::path(PLUMEX_SOURCE_DIR) / "examples";
    const std::string stem = name;
    test::ScratchDir direct, fromToml;
    direct.write(stem + ".INP", test::ScratchDir::readBytes(examples / (stem + ".INP")));
    fromToml.write(stem + ".INP", inputFileText(JobDefinition::fromToml(examples / (stem + ".toml")).derive()));
    const test::ProgramRun a = test::runPlumex(program, direct, stem + "\r\n");
    const test::ProgramRun b = test::runPlumex(program, fromToml, stem + "\r\n");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.console, b.console);
    EXPECT_TRUE(direct.exists(stem + ".OBS") && direct.exists(stem + ".UCN"));
    ASSERT_EQ(direct.files(), fromToml.files());
    for (const std::string& file : direct.files()) {
      if (file.ends_with(".INP")) continue;
      EXPECT_TRUE(direct.read(file) == fromToml.read(file)) << file << " differs";
    }
  }
}

}  // namespace
}  // namespace plumex::jobs
