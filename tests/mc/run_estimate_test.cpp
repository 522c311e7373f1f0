// The estimate said before a large run and the progress line's arithmetic,
// worked by hand from the counts of a small run.
#include "mc/run_estimate.hpp"

#include <gtest/gtest.h>

namespace plumex::mc {
namespace {

// SMALL.toml's shape: 2 wells x 11 times, 5 x 3 x 2 nodes at one time, one
// threshold (2 x (2 + 1) + 1 x 1 = 7 metrics), 2 parameters, 11 values shown.
RunShape smallShape(std::uint64_t realisations) {
  RunShape s;
  s.realisations = realisations;
  s.parameters = 2;
  s.shownValues = 11;
  s.wellValues = 22;
  s.gridValues = 30;
  s.metrics = 7;
  s.thresholds = 1;
  s.threads = 2;
  return s;
}

TEST(RunEstimate, CountsWhatARunHoldsAndWrites) {
  const RunEstimate e = estimateRun(smallShape(1000));
  EXPECT_EQ(e.evaluations, 1000 * (22 + 30));
  // drawn 1000 x 2 x 8 = 16000; checked 1000 x (11 x 8 + 1 + 32) = 121000;
  // rows 1000 x (22 + 7) x 8 = 232000; sorted 1000 x 22 x 8 = 176000;
  // gathered 1000 x 7 x 8 = 56000; sums 2 threads x 10 levels (1000 < 2^10)
  // x 2 x 52 x 8 = 16640; counts 2 x 1 x 52 x 4 + 1 x 52 x 8 = 832.
  EXPECT_EQ(e.memoryBytes, 16000 + 121000 + 232000 + 176000 + 56000 + 16640 + 832);
  // samples 1000 x 15, metrics 1000 x 8, wells 22 x 15, grid 30 x 3,
  // sensitivity 2 x 7 numbers of 24 bytes.
  EXPECT_EQ(e.outputBytes, (15000 + 8000 + 330 + 90 + 14) * 24);
  EXPECT_FALSE(isLargeRun(e));
  EXPECT_EQ(estimateText(smallShape(1000), e),
            "plumex mc: a large run: 1000 realisations of 52 values (52000 evaluations of the solution), about 604 KiB "
            "of memory and 549 KiB of results");

  // Ten million realisations on two ranks, every realisation's well values kept.
  RunShape large = smallShape(10000000);
  large.keepRealisations = true;
  large.ranks = 2;
  const RunEstimate l = estimateRun(large);
  EXPECT_EQ(l.outputBytes, (10000000.0 * 15 + 10000000.0 * 8 + 330 + 90 + 14) * 24 + 10000000.0 * 22 * 8);
  EXPECT_TRUE(isLargeRun(l));
  // Memory: drawn 1.6e8, checked 1.21e9, rank 0's half of the rows 1.16e9,
  // sorted 8.8e8, gathered 5.6e8 + 1.76e9, sums and counts 40768 bytes: 5.3 GiB.
  EXPECT_EQ(l.memoryBytes, 5730040768.0);
  EXPECT_EQ(estimateText(large, l),
            "plumex mc: a large run: 10000000 realisations of 52 values (5.2e+08 evaluations "
            "of the solution), about 5.3 GiB of memory and 6.8 GiB of results");
}

TEST(RunEstimate, LargeMeansAGibibyteOrTenBillionEvaluations) {
  EXPECT_FALSE(isLargeRun({9.9e9, 1023.0 * 1024 * 1024, 1023.0 * 1024 * 1024}));
  EXPECT_TRUE(isLargeRun({1e10, 0, 0}));
  EXPECT_TRUE(isLargeRun({0, 1024.0 * 1024 * 1024, 0}));
  EXPECT_TRUE(isLargeRun({0, 0, 1024.0 * 1024 * 1024}));
  EXPECT_EQ(byteSizeText(800), "800 bytes");
  EXPECT_EQ(byteSizeText(12 * 1024), "12 KiB");
  EXPECT_EQ(byteSizeText(250.0 * 1024 * 1024), "250 MiB");
  EXPECT_EQ(byteSizeText(1.34 * 1024 * 1024 * 1024), "1.3 GiB");
}

TEST(RunEstimate, TheTimeLeftComesFromTheEvaluationRateAlone) {
  struct Row {
    std::uint64_t done, evaluated;
    double seconds;
    const char* line;
  } rows[] = {
      // 250 evaluated in 5 s: 50/s; 500 left.
      {500, 250, 5, "plumex mc: 500 of 1000 realisations, 50.0/s, 10 s left"},
      {1000, 400, 8, "plumex mc: 1000 of 1000 realisations, 50.0/s, 0 s left"},
      // Only blocks taken from a checkpoint so far: no rate yet.
      {300, 0, 0.5, "plumex mc: 300 of 1000 realisations"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(progressText(row.done, 1000, row.evaluated, row.seconds), row.line);
  }
}

}  // namespace
}  // namespace plumex::mc
