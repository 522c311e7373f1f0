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

TEST(Allocation, ModelEvaluationAndResidualsAllocateNothing) {
  Job job = readJob(std::filesystem::path(PLUMEX_TEST_DATA_DIR) / "WELLS.INP", 1);
  Observations o;
  for (int j = 0; j < 3; ++j)
    for (int k = 1; k <= 20; ++k) {
      Observation r;
      r.point = {job.values.XOBS[j], job.values.YOBS[j], job.values.ZOBS[j]};
      r.time = 50.0 * k;
      r.value = 1;
      r.nonDetect = k % 5 == 0;
      o.rows.push_back(r);
    }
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
  const std::filesystem::path file = std::filesystem::path(PLUMEX_TEST_DATA_DIR) / "WELLS.INP";
  const Job job = readJob(file, 1);
  Observations o;
  for (int j = 0; j < 3; ++j)
    for (int k = 1; k <= 10; ++k) {
      Observation r;
      r.point = {job.values.XOBS[j], job.values.YOBS[j], job.values.ZOBS[j]};
      r.time = 100.0 * k;
      o.rows.push_back(r);
    }
  const PointGroups groups = groupByPoint(o);
  JobModel transport(readJobDefinition(file, 1), {"V", "ALPHAL"}, groups);
  JobModel history(readJobDefinition(file, 1), {"V"}, groups, {0, 200, 400}, {1, 0.5, 0});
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
