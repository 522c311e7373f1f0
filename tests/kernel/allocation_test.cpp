// The kernel's hot path allocates nothing: this binary replaces the global
// operator new with one that counts while armed, and arms it only around the
// calls under test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "kernel/unit_point_solution.hpp"
#include "job_a.hpp"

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
  armed = true;
  for (int i = 0; i < 200; ++i) {
    const double x = 1 + i * 0.5, y = (i % 7) - 3.0, z = (i % 11) * 0.9, t = 10 + i;
    total += unitPointSolution(p, c, KernelVariant::Standard, rule, x, y, z, t);
    total += unitPointSolution(p, c, KernelVariant::DecayingSource, rule, x, y, z, t);
    total += unitPointSolution(p, c, KernelVariant::SharedRule, rule, x, y, z, t);
  }
  armed = false;
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(total, 0.0);

  // The counter itself works: a vector allocates while armed.
  armed = true;
  std::vector<double> probe(4);
  armed = false;
  EXPECT_EQ(allocations, 1);
}

}  // namespace
}  // namespace plumex::kernel
