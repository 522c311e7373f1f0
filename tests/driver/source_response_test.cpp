// sourceResponse on the reference job A (run_fixture.hpp). The unit responses
// below are the published values of that job, to six significant digits:
//   u(50, 0, 5, 100) = 0.886913   u(100, 0, 5, 100) = 0.403297
//   plumex2 with SRCDECAY = 0.01: u(50, 0, 5, 100) = 0.538457
// and the exact zero of the kernel's cut-off at x = 100 for t up to 26.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/job.hpp"
#include "driver/source_history.hpp"
#include "kernel/gauss_legendre.hpp"
#include "run_fixture.hpp"

namespace plumex {
namespace {

using test::JobRecords;

constexpr double kU50 = 0.886913;
constexpr double kU100 = 0.403297;
constexpr double kReferenceTolerance = 6e-7;  // half a unit in the sixth digit, per unit of dConc

// plumex1 takes the rule that the run built for t; the others build their own.
double respond(JobRecords& records, double x, double y, double z, double t) {
  const RunJob job = records.job();
  kernel::GaussRule rule;
  if (records.program.kernel == kernel::KernelVariant::SharedRule) {
    kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), records.problem.NGAUSS, rule);
  }
  return sourceResponse(job, rule, x, y, z, t);
}

TEST(SourceResponse, ConstantAndDecayingSourcesScaleTheUnitResponseByCO) {
  struct Row {
    const Program* program;
    double CO, SRCDECAY;
    double x, t;
    double expected;
  };
  const Row rows[] = {
      {&PLUMEX1, 2.5, 0.0, 50, 100, 2.5 * kU50},
      {&PLUMEX1, 2.5, 0.0, 100, 100, 2.5 * kU100},
      {&PLUMEX1, 2.5, 0.0, 50, 0, 0.0},
      {&PLUMEX2, 2.0, 0.01, 50, 100, 2.0 * 0.538457},
      // On the source plane inside the patch: CO * exp(-SRCDECAY * t).
      {&PLUMEX2, 2.0, 0.01, 0, 100, 2.0 * std::exp(-1.0)},
      {&PLUMEX2, 2.0, 0.01, 50, 0, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.program->name) + " x=" + std::to_string(row.x) + " t=" + std::to_string(row.t));
    JobRecords records(*row.program);
    records.problem.CO = row.CO;
    records.problem.SRCDECAY = row.SRCDECAY;
    EXPECT_NEAR(respond(records, row.x, 0, 5, row.t), row.expected, row.CO * kReferenceTolerance);
  }
}

TEST(SourceResponse, HistoriesSumTheStepsThatHaveStarted) {
  struct Row {
    const char* name;
    std::vector<SourceStep> steps;
    double x, t;
    double expected;
  };
  const Row rows[] = {
      {"two steps at time 0", {{0, 1}, {0, 2}}, 50, 100, 3 * kU50},
      {"a step starting at the output time adds nothing", {{0, 1}, {100, 5}}, 50, 100, kU50},
      {"a step starting after the output time adds nothing", {{0, 1}, {150, -4}}, 50, 100, kU50},
      {"times out of order", {{110, 1}, {0, 2}}, 50, 100, 2 * kU50},
      {"a repeated level is a step of 0", {{0, 1}, {50, 0}}, 100, 100, kU100},
      {"a falling concentration", {{0, 2}, {0, -0.5}}, 100, 100, 1.5 * kU100},
      {"a recent step inside the cut-off adds exactly 0", {{0, 1}, {95, 7}}, 100, 100, kU100},
      {"before the first step", {{20, 1}, {30, 2}}, 50, 10, 0.0},
      {"output time 0", {{0, 1}}, 50, 0, 0.0},
  };
  for (const Program* program : {&PLUMEX3, &PLUMEX4}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(program->name) + ": " + row.name);
      JobRecords records(*program);
      records.history.steps = row.steps;
      double scale = 0;
      for (const SourceStep& step : row.steps) scale += std::abs(step.dConc);
      EXPECT_NEAR(respond(records, row.x, 0, 5, row.t), row.expected, scale * kReferenceTolerance);
    }
  }
}

// On the source plane inside the patch the unit response is 1 once a step has
// begun, so the response is the histogram's level at t: an exact check of the
// superposition, step order and the strict test elapsed > 0 included.
TEST(SourceResponse, OnTheSourcePlaneAHistoryGivesItsLevel) {
  JobRecords records(PLUMEX4);
  records.history.steps = {{0, 1}, {10, 2}, {20, -3}, {5, 0.25}};
  struct Row {
    double t, level;
  };
  for (const Row row : {Row{0, 0}, Row{4, 1}, Row{5, 1}, Row{6, 1.25}, Row{10, 1.25}, Row{15, 3.25}, Row{25, 0.25}}) {
    SCOPED_TRACE("t=" + std::to_string(row.t));
    EXPECT_EQ(respond(records, 0, 0, 5, row.t), row.level);
  }
}

// Only a step that has begun needs the quadrature: with a rule size the
// quadrature does not support, steps beginning at or after t still give 0, and
// the first started step stops the run.
TEST(SourceResponse, OnlyStartedStepsNeedTheQuadrature) {
  JobRecords records(PLUMEX3);
  records.problem.NGAUSS = 7;
  records.history.steps = {{100, 1}, {200, 1}};
  EXPECT_EQ(respond(records, 50, 0, 5, 100), 0.0);
  EXPECT_THROW(respond(records, 50, 0, 5, 100.5), kernel::GaussRuleStop);
}

}  // namespace
}  // namespace plumex
