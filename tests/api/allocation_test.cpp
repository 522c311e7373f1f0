// A loop that changes a value of the job and evaluates again allocates nothing
// after its first call, counted by this binary's operator new
// (tests/support/allocation_counter).
#include <gtest/gtest.h>

#include <vector>

#include "allocation_counter.hpp"
#include "plumex/plumex.hpp"
#include "plumex/results.hpp"

namespace plumex {
namespace {

Job historyJob(int program) {
  Job job;
  job.program = program;
  ProblemData& p = job.values;
  p.V = 1, p.ALPHAL = 1, p.ALPHATH = 0.1, p.ALPHATV = 0.01;
  p.THICK = 10, p.RETARD = 1, p.NGAUSS = 20, p.NTERMS = 50;
  p.WIDTH = 10, p.Z1 = 2, p.Z2 = 7, p.CO = 1, p.SRCDECAY = 0.01;
  p.NHIST = 3, p.HTIME = {0, 20, 40}, p.HCONC = {1, 3, 0.5};
  return job;
}

TEST(Allocation, ReevaluationAfterAChangeAllocatesNothing) {
  const std::vector<Point> wells{{0, 0, 4}, {10, 0, 4}, {20, 1, 3}, {40, -2, 6}};
  std::vector<double> times;
  for (int k = 0; k < 30; ++k) times.push_back(5.0 * k);
  const GridAxes axes{{0, 5, 10, 20, 40}, {-2, 0, 2}, {3, 5}};
  const std::vector<double> gridTimes{10, 50};
  for (int program = 1; program <= 4; ++program) {
    SCOPED_TRACE(program);
    Job job = historyJob(program);
    Workspace workspace(EvaluationOptions{.threads = 2});
    std::vector<double> c(wells.size() * times.size());
    std::vector<double> g(gridTimes.size() * 5 * 3 * 2);
    breakthrough(job, wells, times, workspace, c);  // the first call sizes the workspace
    distribution(job, axes, gridTimes, workspace, g);
    test::AllocationCounter counter;
    for (int i = 1; i <= 20; ++i) {
      job.values.V = 1.0 + 0.05 * i;
      job.values.HCONC[1] = 3.0 + i;
      breakthrough(job, wells, times, workspace, c);
      distribution(job, axes, gridTimes, workspace, g);
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(c.back(), 0.0);
  }

  // The counter itself works: a vector allocates while it counts.
  test::AllocationCounter counter;
  std::vector<double> probe(4);
  EXPECT_EQ(counter.count(), 1);
}

// The job's own outputs into a Results, as Monte Carlo evaluates its
// realisations: once the Results and the workspace have the job's shape, a
// call allocates nothing, labels and quantities included.
TEST(Allocation, EvaluatingIntoResultsAllocatesNothingOnceShaped) {
  for (int program = 1; program <= 4; ++program) {
    SCOPED_TRACE(program);
    Job job = historyJob(program);
    ProblemData& p = job.values;
    p.NOBS = 3, p.XOBS = {10, 20, 40}, p.YOBS = {0, 1, -2}, p.ZOBS = {4, 3, 6};
    p.tMIN = 0, p.tMAX = 100, p.DELt = 5;
    p.NTIMES = 2, p.TIMES = {10, 50};
    p.XMIN = 0, p.XMAX = 40, p.DX = 10, p.YMIN = -2, p.YMAX = 2, p.DY = 2, p.ZMIN = 3, p.ZMAX = 5, p.DZ = 2;
    Workspace workspace(EvaluationOptions{.threads = 2});
    Results results;
    results.labels.concentrationUnit = "mg/L";
    evaluate(job, workspace, results);  // the first call shapes the results and the workspace
    ASSERT_EQ(results.quantities.front().wells.size(), 3u * 21u);
    ASSERT_EQ(results.quantities.front().grid.size(), 2u * 5u * 3u * 2u);
    test::AllocationCounter counter;
    for (int i = 1; i <= 20; ++i) {
      job.values.V = 1.0 + 0.05 * i;
      job.values.HCONC[1] = 3.0 + i;
      evaluate(job, workspace, results);
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(results.job.values.V, 2.0);
    EXPECT_EQ(results.labels.wellNames.back(), "3");
    EXPECT_GT(results.quantities.front().grid.back(), 0.0);
  }
}

}  // namespace
}  // namespace plumex
