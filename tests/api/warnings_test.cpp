// The input warnings of plumex run: the values a record holds beyond what the
// program reads from it, the terms of the vertical series that count and what
// they cost, and the output points the measures are taken at.
#include "plumex/warnings.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api/series_bounds.hpp"
#include "driver/input_file.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/unit_point_solution.hpp"
#include "records/text_input.hpp"

namespace plumex {
namespace {

ProblemData exampleJob(const char* name, const Program& program) {
  records::TextInput in = records::TextInput::openFile(std::string(PLUMEX_SOURCE_DIR) + "/examples/" + name + ".INP");
  return readInputFile(in, program);
}

// The bound of the terms that count, checked against the kernel itself: with
// NTERMS at the bound or four times beyond it every value is the same double
// (the terms after it are exactly 0 where they count), while far fewer terms
// change values. LANDFILL by hand: the nearest output point off the source
// plane is the grid's x = 25; D = 0.15*15 + 8.6e-5, v = 0.15,
// DZ = 0.15*0.05 + 8.6e-5; E <= 50 from s = 1.36616, the smaller root of
// 0.0225 s^2 - 457.5172 s + 625 = 0; (n pi/20)^2 DZ s > 50 for n > 442.2.
TEST(InputWarnings, TermsBeyondTheBoundChangeNoValue) {
  struct Case {
    const char* job;
    const Program* program;
    kernel::KernelVariant variant;
    double Z2, SRCDECAY;  // TANKLEAK: a partial patch, the source decaying faster than the solute (rate < 0)
  };
  const Case kCases[] = {{"LANDFILL", &PLUMEX1, kernel::KernelVariant::SharedRule, 20.0, 0.0},
                         {"TANKLEAK", &PLUMEX2, kernel::KernelVariant::DecayingSource, 2.0, 0.01}};
  EXPECT_NEAR(termsThatCount(exampleJob("LANDFILL", PLUMEX1), PLUMEX1), 442.2, 0.05);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.job);
    ProblemData p = exampleJob(c.job, *c.program);
    p.Z2 = c.Z2, p.SRCDECAY = c.SRCDECAY;
    const double bound = termsThatCount(p, *c.program);
    ASSERT_TRUE(std::isfinite(bound) && bound > 1);
    const kernel::DerivedCoefficients coefficients = kernel::deriveCoefficients(p);
    const auto value = [&](int terms, double x, double y, double z, double t) {
      p.NTERMS = terms;
      kernel::GaussRule rule;
      kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), p.NGAUSS, rule);
      return kernel::unitPointSolution(p, coefficients, c.variant, rule, x, y, z, t);
    };
    const int atBound = static_cast<int>(std::ceil(bound));
    int changedByFewer = 0;
    for (double x : {p.XMIN + p.DX, p.XMIN + 4 * p.DX, p.XMAX}) {
      for (double z : {0.0, p.Z1, 0.5 * (p.Z1 + p.Z2), p.THICK}) {
        for (double t : {p.TIMES[0], p.TIMES[p.NTIMES - 1]}) {
          const double v = value(atBound, x, 0.0, z, t);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(value(4 * atBound, x, 0.0, z, t)), std::bit_cast<std::uint64_t>(v))
              << "x " << x << " z " << z << " t " << t;
          changedByFewer += value(atBound / 8, x, 0.0, z, t) != v;
        }
      }
    }
    EXPECT_GT(changedByFewer, 0);
  }
}

// An NTERMS far beyond the terms that count warns when the series work is
// absurd (LANDFILL: (21 output times x (104 + 3 wells) + 2 grid times x
// (104 + 6 layers)) x 1e9 terms = 2.467e12), not when it is a few seconds or
// the patch spans the thickness (NTERMS is not used).
TEST(InputWarnings, AbsurdSeriesWork) {
  ProblemData p = exampleJob("LANDFILL", PLUMEX1);
  const auto warnings = [&](int terms, double Z1) {
    p.NTERMS = terms, p.Z1 = Z1;
    std::vector<std::string> texts;
    for (const InputWarning& w : valueWarnings(Job{1, p})) texts.push_back(w.text);
    return texts;
  };
  EXPECT_EQ(
      warnings(1000000000, 14.0),
      std::vector<std::string>{"NTERMS = 1000000000 is far beyond what the job needs: every term after the first "
                               "443 is exactly 0 where it counts, yet the run evaluates them all (about 2.467e+12 "
                               "term evaluations); lower it (plumex check estimates the accuracy)"});
  EXPECT_EQ(seriesWork(p, PLUMEX1), 2.467e12);
  EXPECT_TRUE(warnings(1000000, 14.0).empty());  // 2.5e9 evaluations: seconds
  EXPECT_TRUE(warnings(1000000000, 0.0).empty());
}

// A plumex1 input with one well and no grid: 19 read calls after the title.
TEST(InputWarnings, ValuesBeyondWhatIsRead) {
  ProblemData p;
  p.NOBS = 1, p.XOBS = {10}, p.YOBS = {0}, p.ZOBS = {1};
  const std::string head = "title, 1, 2 3\r\n";
  const std::string middle = "1 V\r\n1\r\n0.1\r\n0.01\r\n0\r\n10\r\n0\r\n1\r\n20\r\n50\r\n10\r\n0\r\n";
  const std::string tail = "5 Z2\r\n100 CO\r\n1\r\n10 0 1\r\n0 100 10\r\n0\r\n";
  struct Row {
    const char* what;
    std::string input;
    long record;  // 0: no warning
    bool decimalComma;
  };
  const Row kRows[] = {
      {"clean, remarks and a title with numbers", head + middle + tail, 0, false},
      {"decimal comma", head + "0,1 V\r\n" + middle.substr(5) + tail, 2, true},
      {"two values on a record read for one", head + middle + "5 8\r\n100 CO\r\n1\r\n10 0 1\r\n0 100 10\r\n0\r\n", 14,
       false},
      {"a well over two records, then an extra value",
       head + middle + "5 Z2\r\n100 CO\r\n1\r\n10 0\r\n1 2\r\n0 100 10\r\n0\r\n", 18, false},
      {"repeat count", head + middle + "5 Z2\r\n100 CO\r\n1\r\n10 2*0\r\n4*0\r\n0\r\n", 18, false},
      {"slash ends the read", head + middle + "5 Z2\r\n100 CO\r\n1\r\n10 0 1\r\n0 100 / 7 8\r\n0\r\n", 0, false},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    const std::vector<InputWarning> w = inputFileWarnings(r.input, Job{1, p});
    if (r.record == 0) {
      EXPECT_TRUE(w.empty()) << w.front().record << ": " << w.front().text;
      continue;
    }
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].record, r.record);
    EXPECT_EQ(w[0].text.find("decimal comma") != std::string::npos, r.decimalComma) << w[0].text;
  }
}

// The measures take the output points where the programs put them: the
// grid's nodes are XMIN + (i-1) DX for i up to the programs' count,
// trunc((XMAX - XMIN)/DX + 1/2) + 1. V = RETARD = ALPHAL = 1, DSTAR = 0:
// steady from t = s^2 with s = (6 + sqrt(36 + 4 x)) / 2 at the farthest x.
TEST(InputWarnings, MeasuresTakeTheGridsOwnNodes) {
  ProblemData p;
  p.V = 1, p.RETARD = 1, p.ALPHAL = 1, p.ALPHATV = 0.01, p.THICK = 10, p.Z1 = 2, p.Z2 = 8;
  p.NTIMES = 1, p.TIMES = {100}, p.XMIN = 0, p.DX = 10;
  // 0 to 95 by 10: eleven nodes, the last at x = 100 (not 90).
  p.XMAX = 95;
  EXPECT_NEAR(steadyTime(p), (472 + 12 * std::sqrt(436.0)) / 4, 1e-12 * 180);
  // A single column at x = 0 has no node beyond the source plane: the nearest
  // output point off it is the well at x = 50, where 3 (10/50) sqrt(1/0.01) = 6.
  p.XMAX = 0;
  p.NOBS = 1, p.XOBS = {50}, p.YOBS = {0}, p.ZOBS = {5};
  EXPECT_NEAR(suggestedTerms(p), 6.0, 1e-12);
}

}  // namespace
}  // namespace plumex
