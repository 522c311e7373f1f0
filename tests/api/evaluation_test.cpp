// breakthrough and distribution against sourceResponse point by point, bit for
// bit, for all four programs: more wells and times than a program holds, a
// grid longer than a program's, wells on the source plane, repeated and
// unsorted coordinates, t = 0, the decaying source's overflow guard, and the
// bundled example jobs with their own wells, output times and grid.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plumex/plumex.hpp"
#include "reference.hpp"

namespace plumex {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Reference job A (V = 1, ALPHAL = 1, ALPHATH = 0.1, ALPHATV = 0.01, THICK = 10,
// WIDTH = 10) with a partial patch, so that the vertical series takes part.
Job jobFor(int program) {
  Job job;
  job.program = program;
  ProblemData& p = job.values;
  p.V = 1, p.ALPHAL = 1, p.ALPHATH = 0.1, p.ALPHATV = 0.01, p.DSTAR = 0;
  p.THICK = 10, p.DECAY = 0.001, p.RETARD = 1.5;
  p.NGAUSS = 20, p.NTERMS = 50;
  p.WIDTH = 10, p.Z1 = 2, p.Z2 = 7;
  p.CO = 2.5, p.SRCDECAY = 0.01;
  if (program == 3) {
    // Points out of order and a concentration that falls back.
    p.NHIST = 4, p.HTIME = {0, 30, 20, 60}, p.HCONC = {1, 3, 0.5, 2};
  } else if (program == 4) {
    // A step that begins at an evaluation time (25).
    p.NHIST = 3, p.HTIME = {5, 25, 80}, p.HCONC = {2, 5, 0.5};
  }
  return job;
}

// 14 wells: on the source plane inside and outside the patch, a repeated
// well, and coordinates shared between wells.
std::vector<Point> manyWells() {
  std::vector<Point> wells{{0, 0, 4}, {0, 8, 4}, {30, 0, 4}, {30, 0, 4}};
  for (int i = 0; i < 10; ++i) wells.push_back({5.0 + 7.5 * i, (i % 5) - 2.0, 0.9 * i});
  return wells;
}

// 13 times, unsorted, with t = 0 and a step start (25).
const std::vector<double> kTimes{40, 0, 25, 1, 5, 10, 15, 20, 30, 50, 60, 80, 100};

class Evaluation : public testing::TestWithParam<int> {};

TEST_P(Evaluation, BreakthroughEqualsPointByPoint) {
  const Job job = jobFor(GetParam());
  const std::vector<Point> wells = manyWells();
  const test::PointByPoint expected(job);
  const std::vector<double> c = breakthrough(job, wells, kTimes);
  ASSERT_EQ(c.size(), wells.size() * kTimes.size());
  for (std::size_t w = 0; w < wells.size(); ++w) {
    for (std::size_t t = 0; t < kTimes.size(); ++t) {
      const double e = expected(wells[w].x, wells[w].y, wells[w].z, kTimes[t]);
      ASSERT_EQ(bits(c[w * kTimes.size() + t]), bits(e)) << "well " << w << " time " << kTimes[t];
    }
  }
}

TEST_P(Evaluation, DistributionEqualsPointByPointInItsLayout) {
  const Job job = jobFor(GetParam());
  // 260 nodes along x, beyond any program's grid; y and z out of order.
  GridAxes axes;
  for (int i = 0; i < 260; ++i) axes.x.push_back(0.5 * i);
  axes.y = {3, -1, 0};
  axes.z = {7, 2.5};
  const std::vector<double> times{60, 0, 25};
  const test::PointByPoint expected(job);
  Workspace workspace(EvaluationOptions{.threads = 2});
  std::vector<double> c(times.size() * axes.z.size() * axes.y.size() * axes.x.size());
  distribution(job, axes, times, workspace, c);
  std::size_t n = 0;
  for (double t : times) {
    for (double z : axes.z) {
      for (double y : axes.y) {
        for (double x : axes.x) {
          ASSERT_EQ(bits(c[n++]), bits(expected(x, y, z, t))) << x << " " << y << " " << z << " " << t;
        }
      }
    }
  }
}

// The same values whatever the number of threads.
TEST_P(Evaluation, ThreadsDoNotChangeValues) {
  const Job job = jobFor(GetParam());
  const std::vector<Point> wells = manyWells();
  std::vector<double> times;
  for (int k = 0; k < 40; ++k) times.push_back(2.5 * k);
  std::vector<double> one(wells.size() * times.size()), three(one.size());
  Workspace a(EvaluationOptions{.threads = 1}), b(EvaluationOptions{.threads = 3});
  breakthrough(job, wells, times, a, one);
  breakthrough(job, wells, times, b, three);
  for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(bits(one[i]), bits(three[i])) << i;
}

// Callers on threads of their own, each with its workspace, get the values a
// lone caller gets (the kernel's scratch is per thread, the pool is shared).
TEST_P(Evaluation, ConcurrentCallersWithTheirOwnWorkspaces) {
  const Job job = jobFor(GetParam());
  const std::vector<Point> wells = manyWells();
  const std::vector<double> alone = breakthrough(job, wells, kTimes);
  std::vector<std::vector<double>> results(3, std::vector<double>(alone.size()));
  std::vector<std::thread> callers;
  for (std::vector<double>& result : results) {
    callers.emplace_back([&job, &wells, &result] {
      Workspace workspace(EvaluationOptions{.threads = 2});
      for (int repeat = 0; repeat < 5; ++repeat) breakthrough(job, wells, kTimes, workspace, result);
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (const std::vector<double>& result : results) {
    for (std::size_t i = 0; i < alone.size(); ++i) ASSERT_EQ(bits(result[i]), bits(alone[i])) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Evaluation, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& info) { return "plumex" + std::to_string(info.param); });

// At t = 1000 with SRCDECAY = 1 the decaying source's factors overflow and the
// guard recomputes the values; the library must take the same path.
TEST(Evaluation, DecayingSourceOverflowGuard) {
  Job job = jobFor(2);
  job.values.SRCDECAY = 1.0;
  const std::vector<Point> wells{{10, 0, 4}, {50, 2, 6}};
  const std::vector<double> times{1000};
  const test::PointByPoint expected(job);
  const std::vector<double> c = breakthrough(job, wells, times);
  GridAxes axes{{10, 50}, {0, 2}, {4, 6}};
  const std::vector<double> g = distribution(job, axes, times);
  for (std::size_t w = 0; w < wells.size(); ++w) {
    EXPECT_EQ(bits(c[w]), bits(expected(wells[w].x, wells[w].y, wells[w].z, 1000)));
  }
  EXPECT_EQ(bits(g[0]), bits(expected(10, 0, 4, 1000)));
  EXPECT_EQ(bits(g[7]), bits(expected(50, 2, 6, 1000)));
}

// A workspace reused after a value of the job changed gives the new job's values.
TEST(Evaluation, ReusedWorkspaceFollowsTheJob) {
  Job job = jobFor(3);
  const std::vector<Point> wells = manyWells();
  Workspace workspace;
  std::vector<double> c(wells.size() * kTimes.size());
  breakthrough(job, wells, kTimes, workspace, c);
  job.values.V = 2.0;
  job.values.HCONC[1] = 7.0;
  breakthrough(job, wells, kTimes, workspace, c);
  const test::PointByPoint expected(job);
  for (std::size_t w = 0; w < wells.size(); ++w) {
    for (std::size_t t = 0; t < kTimes.size(); ++t) {
      ASSERT_EQ(bits(c[w * kTimes.size() + t]), bits(expected(wells[w].x, wells[w].y, wells[w].z, kTimes[t])));
    }
  }
}

TEST(Evaluation, RefusesWrongStorageAndInvalidInput) {
  const Job job = jobFor(1);
  const std::vector<Point> wells{{10, 0, 4}};
  const std::vector<double> times{1, 2};
  Workspace workspace;
  std::vector<double> small(1);
  EXPECT_THROW(breakthrough(job, wells, times, workspace, small), std::invalid_argument);
  EXPECT_THROW(distribution(job, GridAxes{{1}, {0}, {1}}, times, workspace, small), std::invalid_argument);
  // Empty sets give empty results.
  EXPECT_TRUE(breakthrough(job, {}, times).empty());
  EXPECT_TRUE(distribution(job, GridAxes{}, times).empty());
}

// The bundled examples, read from their files: the job's own wells at its
// output times and its grid at its distribution times, as the programs
// evaluate them for JOBID.OBS and JOBID.ASC.
struct Example {
  const char* name;
  int program;
};
constexpr Example kExamples[] = {{"LANDFILL", 1}, {"TANKLEAK", 2}, {"LAGOON", 3}, {"PLANT", 4}};

TEST(Evaluation, ExampleJobsEqualPointByPoint) {
  for (const Example& example : kExamples) {
    SCOPED_TRACE(example.name);
    const Job job = readJob(std::string(PLUMEX_SOURCE_DIR) + "/examples/" + example.name + ".INP", example.program);
    const ProblemData& p = job.values;
    const test::PointByPoint expected(job);

    std::vector<Point> wells;
    for (std::int32_t j = 0; j < p.NOBS; ++j) wells.push_back({p.XOBS[j], p.YOBS[j], p.ZOBS[j]});
    const std::vector<double> times = jobOutputTimes(job);
    const std::vector<double> c = breakthrough(job, wells, times);
    for (std::size_t w = 0; w < wells.size(); ++w) {
      for (std::size_t t = 0; t < times.size(); ++t) {
        ASSERT_EQ(bits(c[w * times.size() + t]), bits(expected(wells[w].x, wells[w].y, wells[w].z, times[t])));
      }
    }

    const GridAxes grid = jobGrid(job);
    const std::vector<double> g = distribution(job, grid, p.TIMES);
    const std::size_t nx = grid.x.size(), ny = grid.y.size(), nz = grid.z.size();
    // Every fifth node point by point (the whole grids take minutes that way).
    for (std::size_t n = 0; n < g.size(); n += 5) {
      const std::size_t i = n % nx, j = n / nx % ny, k = n / (nx * ny) % nz, t = n / (nx * ny * nz);
      ASSERT_EQ(bits(g[n]), bits(expected(grid.x[i], grid.y[j], grid.z[k], p.TIMES[t]))) << n;
    }
  }
}

}  // namespace
}  // namespace plumex
