// The kernel's hot path allocates nothing, counted by this binary's
// operator new (tests/support/allocation_counter).
#include <gtest/gtest.h>

#include <vector>

#include "allocation_counter.hpp"
#include "job_a.hpp"
#include "kernel/unit_point_solution.hpp"

namespace plumex::kernel {
namespace {

TEST(UnitPointSolution, AllocatesNothing) {
  // A partial patch, so that the vertical series runs too.
  ProblemData p = jobA([](ProblemData& q) {
    q.Z1 = 2;
    q.Z2 = 7;
    q.SRCDECAY = 0.01;
  });
  const DerivedCoefficients c = deriveCoefficients(p);
  GaussRule rule;
  double total = 0;
  test::AllocationCounter counter;
  for (int i = 0; i < 200; ++i) {
    const double x = 1 + i * 0.5, y = (i % 7) - 3.0, z = (i % 11) * 0.9, t = 10 + i;
    total += unitPointSolution(p, c, KernelVariant::Standard, rule, x, y, z, t);
    total += unitPointSolution(p, c, KernelVariant::DecayingSource, rule, x, y, z, t);
    total += unitPointSolution(p, c, KernelVariant::SharedRule, rule, x, y, z, t);
  }
  EXPECT_EQ(counter.count(), 0);
  EXPECT_GT(total, 0.0);

  // The counter itself works: a vector allocates while it counts.
  test::AllocationCounter probeCounter;
  std::vector<double> probe(4);
  EXPECT_EQ(probeCounter.count(), 1);
}

}  // namespace
}  // namespace plumex::kernel
