// An evaluation of the fit's model allocates nothing once its workspace has
// the shape: the job evaluated at the observations through the library, and
// the residuals. The global operator new of this binary counts while armed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "fit/evaluation.hpp"
#include "fit/residuals.hpp"

namespace {
bool armed = false;
long allocations = 0;

void* countedAllocation(std::size_t size) {
  if (armed) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
  armed = true;
  for (int i = 0; i < 20; ++i) {
    job.values.V = 0.2 + 0.01 * i;  // a new value each time, as the solver gives
    job.values.ALPHAL = 10 - 0.1 * i;
    evaluateAt(job, groups, workspace, buffer, modelled);
    residuals(model, o, weights, modelled, r);
    total += r[7];
  }
  armed = false;
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(std::isfinite(total));
}

}  // namespace
}  // namespace plumex::fit
