// An evaluation of the fit's model allocates nothing once its workspace has
// the shape: the job evaluated at the observations through the library, and
// the residuals, counted by this binary's operator new
// (tests/support/allocation_counter).
#include <gtest/gtest.h>

#include <cmath>

#include "allocation_counter.hpp"
#include "fit/evaluation.hpp"
#include "fit/job_model.hpp"
#include "fit/residuals.hpp"

namespace plumex::fit {
namespace {

const std::filesystem::path kWells = std::filesystem::path(PLUMEX_TEST_DATA_DIR) / "WELLS.INP";

// Measured values of 1 at each of the job's three wells at `times` times
// `step` apart, every fifth a non-detect.
Observations observationsAtTheWells(const Job& job, int times, double step) {
  Observations o;
  for (int j = 0; j < 3; ++j)
    for (int k = 1; k <= times; ++k) {
      Observation r;
      r.point = {job.values.XOBS[j], job.values.YOBS[j], job.values.ZOBS[j]};
      r.time = step * k;
      r.value = 1;
      r.nonDetect = k % 5 == 0;
      o.rows.push_back(r);
    }
  return o;
}

TEST(Allocation, ModelEvaluationAndResidualsAllocateNothing) {
  Job job = readJob(kWells, 1);
  const Observations o = observationsAtTheWells(job, 20, 50);
  const PointGroups groups = groupByPoint(o);
  Workspace workspace(EvaluationOptions{1});
  std::vector<double> buffer, modelled(o.rows.size()), weights(o.rows.size(), 1), r(o.rows.size());
  const ResidualModel model{Scale::log, 1e-6};
  evaluateAt(job, groups, workspace, buffer, modelled);  // gives the workspace its shape
  double total = 0;
  test::AllocationCounter counter;
  for (int i = 0; i < 20; ++i) {
    job.values.V = 0.2 + 0.01 * i;  // a new value each time, as the solver gives
    job.values.ALPHAL = 10 - 0.1 * i;
    evaluateAt(job, groups, workspace, buffer, modelled);
    residuals(model, o, weights, modelled, r);
    total += r[7];
  }
  EXPECT_EQ(counter.count(), 0);
  EXPECT_TRUE(std::isfinite(total));
}

// The model the solver calls: the values set by key, the job derived again in
// place and evaluated; with given steps as the source too.
TEST(Allocation, JobModelEvaluationAllocatesNothing) {
  const Observations o = observationsAtTheWells(readJob(kWells, 1), 10, 100);
  const PointGroups groups = groupByPoint(o);
  JobModel transport(readJobDefinition(kWells, 1), {"V", "ALPHAL"}, groups);
  JobModel history(readJobDefinition(kWells, 1), {"V"}, groups, {0, 200, 400}, {1, 0.5, 0});
  std::vector<double> c(o.rows.size());
  const double start[2] = {0.2, 10};
  ASSERT_TRUE(transport.concentrations(start, c));  // gives the workspace its shape
  ASSERT_TRUE(history.concentrations(start, c));
  test::AllocationCounter counter;
  for (int i = 0; i < 20; ++i) {
    const double values[2] = {0.2 + 0.01 * i, 10 - 0.1 * i};
    EXPECT_TRUE(transport.concentrations(values, c));
    EXPECT_TRUE(history.concentrations(values, c));
  }
  EXPECT_EQ(counter.count(), 0);
  EXPECT_GT(c[9], 0.0);
}

}  // namespace
}  // namespace plumex::fit
