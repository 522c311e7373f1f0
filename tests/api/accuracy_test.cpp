// The accuracy estimate of plumex check: a job prepared as its program
// prepares it, the comparisons' definitions, and the cheaper evaluation of the
// comparison values against the programs' own. The estimates and searches end
// to end are held against an independent study in tests/post/check_test.cpp.
#include "plumex/accuracy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "api/alternative_values.hpp"
#include "api/job_to_check.hpp"
#include "driver/batch_response.hpp"
#include "driver/job.hpp"

namespace plumex {
namespace {

// A plumex1 job: a patch from z = 2 to 8 of 10, one well, three output times
// (0 to 20 by 10) and a grid of 3 x 2 x 2 nodes at two times.
std::string checkInput(const std::string& NGAUSS = "20", const std::string& NTERMS = "20",
                       const std::string& wells = "1\r\n5.0 0.0 5.0\r\n", const std::string& DX = "10.0") {
  return "Check job\r\n1.0\r\n1.0\r\n0.1\r\n0.01\r\n0.0\r\n10.0\r\n0.0\r\n1.0\r\n" + NGAUSS + "\r\n" + NTERMS +
         "\r\n4.0\r\n2.0\r\n8.0\r\n100.0\r\n" + wells + "0.0 20.0 10.0\r\n2\r\n5.0 12.5\r\n0.0 20.0 " + DX +
         "\r\n-5.0 5.0 10.0\r\n0.0 4.0 4.0\r\n";
}

TEST(Accuracy, PreparedAsTheProgramPreparesItsRun) {
  const JobToCheck job = prepareCheck(checkInput(), "JOB.INP", 1);
  EXPECT_EQ(job.program(), 1);
  EXPECT_EQ(job.programName(), "Plumex1");
  EXPECT_EQ(job.values().NTERMS, 20);
  EXPECT_TRUE(job.partialPatch());
  EXPECT_EQ(job.outputTimes(), 3);
  EXPECT_EQ(job.grid().x, (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(job.grid().y, (std::vector<double>{-5, 5}));
  EXPECT_EQ(job.grid().z, (std::vector<double>{0, 4}));
  // Value 4 of the curves is the well at the second output time; node 7 of a
  // distribution is x[1], y[0], z[1].
  const ValuePlace well = placeOf(job, {0, {}}, 1);
  EXPECT_EQ((std::array{well.x, well.y, well.z, well.t}), (std::array{5.0, 0.0, 5.0, 10.0}));
  const ValuePlace node = placeOf(job, {2, {}}, 7);
  EXPECT_EQ((std::array{node.x, node.y, node.z, node.t}), (std::array{10.0, -5.0, 4.0, 12.5}));
}

// What the programs refuse, in their order and with their count limits, is
// refused with their message and the value it is about; a file that cannot be
// read as the job with the first line of the programs' report.
TEST(Accuracy, PreparationRefusesWhatTheProgramsRefuse) {
  std::string elevenWells = "11\r\n";
  for (int j = 0; j < 11; ++j) elevenWells += "5.0 0.0 5.0\r\n";
  struct Row {
    const char* what;
    std::string input;
    const char* message;
    const char* check;  // "" for an InputError
  };
  const Row kRows[] = {
      {"no terms", checkInput("20", "0"), "No Fourier series terms requested", "NTERMS"},
      {"a rule without a table, before the grid", checkInput("7", "20", "1\r\n5.0 0.0 5.0\r\n", "0.0"),
       "NGAUSS 7 is not a supported rule size (4, 5, 6, 10, 15, 20, 60, 104 or 256); the programs would stop there",
       "NGAUSS"},
      {"the grid", checkInput("20", "20", "1\r\n5.0 0.0 5.0\r\n", "0.0"), "DX must be > 0", "DX"},
      {"eleven wells", checkInput("20", "20", elevenWells), "Too many observation points requested", "NOBS"},
      {"a file that ends before the job", checkInput().substr(0, checkInput().find("0.0 20.0 10.0")),
       "Input/output error: end of file while reading record 18 of file JOB.INP", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    try {
      prepareCheck(row.input, "JOB.INP", 1);
      ADD_FAILURE() << "not refused";
    } catch (const JobError& e) {
      EXPECT_STREQ(e.what(), row.message);
      EXPECT_EQ(e.check(), row.check);
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(), row.message);
      EXPECT_STREQ("", row.check);
    }
  }
  EXPECT_THROW(prepareCheck(checkInput(), "JOB.INP", 5), std::invalid_argument);
}

TEST(Accuracy, RelativeDifferenceAndComparedRules) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double alternative, value, expected;
  };
  const Row kRows[] = {
      {1.0, 1.0, 0.0},
      {0.0, 0.0, 0.0},
      {1.5, -2.0, 1.75},
      {1.0, 0.0, inf},
      {std::numeric_limits<double>::quiet_NaN(), 1.0, inf},
      {inf, 1.0, inf},
  };
  for (const Row& r : kRows) EXPECT_EQ(relativeDifference(r.alternative, r.value), r.expected) << r.alternative;

  const std::array<std::array<int, 3>, 5> kRules = {
      {{4, 5, 5}, {15, 20, 20}, {20, 60, 60}, {104, 256, 256}, {256, 0, 104}}};
  for (const auto& [N, next, compared] : kRules) {
    EXPECT_EQ(nextLargerGaussSize(N), next) << N;
    EXPECT_EQ(comparisonGaussSize(N), compared) << N;
  }
}

// The cheaper evaluation of the comparison values agrees with the programs' own
// at every length it takes on the way, in all four programs, on a grid with
// source-plane nodes and at wells over several output times.
TEST(AlternativeValues, AgreeWithTheProgramsEvaluation) {
  struct Case {
    const char* what;
    Program program;
    double Z1, Z2, SRCDECAY;
    std::vector<SourceStep> steps;
  };
  const Case kCases[] = {
      {"plumex1, patch in the middle", PLUMEX1, 2, 6, 0, {}},
      {"plumex2, full thickness", PLUMEX2, 0, 10, 0.02, {}},
      // exp(-E) overflows for long s and exp(-SRCDECAY t) underflows: the guard
      {"plumex2, fast-decaying source", PLUMEX2, 0, 5, 10, {}},
      {"plumex3, lower half", PLUMEX3, 0, 5, 0, {{0, 1}, {20, -0.4}, {60, 0.2}}},
      {"plumex4, upper half", PLUMEX4, 5, 10, 0, {{10, 2}, {50, -2}}},
  };
  const std::vector<std::int32_t> kLengths = {0, 10, 20, 80};
  const std::vector<double> kX = {0, 0.5, 5, 30}, kY = {-6, 0, 2}, kZ = {0, 3, 7.5, 10};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CheckedJob job;
    job.program = c.program;
    ProblemData& p = job.problem;
    p.V = 1, p.ALPHAL = 1, p.ALPHATH = 0.1, p.ALPHATV = 0.01, p.THICK = 10, p.RETARD = 1;
    p.NGAUSS = 20, p.Z1 = c.Z1, p.Z2 = c.Z2, p.WIDTH = 10, p.CO = 2, p.SRCDECAY = c.SRCDECAY;
    p.NOBS = 3, p.XOBS = {0.5, 30, 0}, p.YOBS = {0, 2, 1}, p.ZOBS = {2, 9, 4};
    p.tMIN = 10, p.DELt = 30, job.NOUT = 3;
    job.history.steps = c.steps;
    job.coefficients = kernel::deriveCoefficients(p);
    const kernel::TableAxes axes{kX, kY, kZ};
    const kernel::PointSet wells = observationPoints(p);
    const double t = 80;

    std::vector<std::vector<double>> grid, curves;
    AlternativeWorkspace ws;
    alternativeGridValues(job, {20, kLengths}, axes, t, 2, ws, grid);
    std::vector<AlternativeWorkspace> curveWorkspaces(2);
    alternativeValuesAtOutputTimes(job, {20, kLengths}, wells, 1, job.NOUT, curveWorkspaces, curves);

    for (std::size_t j = 0; j < kLengths.size(); ++j) {
      SCOPED_TRACE(kLengths[j]);
      ProblemData q = p;
      q.NTERMS = kLengths[j];
      const RunJob programs{job.program, q, job.history, job.coefficients};
      kernel::GaussRule rule;
      if (c.program.kernel == kernel::KernelVariant::SharedRule) {
        kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), q.NGAUSS, rule);
      }
      ResponseWorkspace rws;
      std::vector<double> own(kX.size() * kY.size() * kZ.size());
      sourceResponseOnGrid(programs, rule, axes, t, 1, rws, own);
      std::vector<PointsWorkspace> pws(1);
      std::vector<double> ownCurves(static_cast<std::size_t>(job.NOUT) * 3);
      concentrationsAtOutputTimes(programs, wells, 1, job.NOUT, pws, ownCurves);

      const auto agree = [](const std::vector<double>& a, const std::vector<double>& b) {
        ASSERT_EQ(a.size(), b.size());
        double scale = 0;
        for (double v : b) scale = std::max(scale, std::fabs(v));
        for (std::size_t n = 0; n < a.size(); ++n)
          EXPECT_NEAR(a[n], b[n], 1e-12 * std::fabs(b[n]) + 1e-15 * scale) << n;
      };
      agree(grid[j], own);
      agree(curves[j], ownCurves);
    }
  }
}

}  // namespace
}  // namespace plumex
