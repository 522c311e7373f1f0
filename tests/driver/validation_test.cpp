/*
 * Tests the validation routines one stop at a time. Each row of kRows starts from validJob, which
 * every check must accept unchanged, applies one change and expects the first failing check's
 * RunStop message, or no stop. The same rows then confirm which job value each stop names. Further
 * tests check that a stop carries status 0 and no I/O failure, and that gridCount rounds the
 * number of spacings. Counts that do not fit in 32 bits come back as -2147483647.
 */
#include "driver/validation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "../programs/standard_job.hpp"

namespace plumex {
namespace {

using test::stopMessage;

// A job every check in kRows accepts. Its grids give 11, 5 and 3 nodes: 0..100 by 10, -20..20 by
// 10 and 0..10 by 5.
ProblemData validJob() {
  ProblemData p;
  p.V = 1, p.ALPHAL = 10, p.ALPHATH = 1, p.ALPHATV = 0.1, p.DSTAR = 0;
  p.THICK = 10, p.DECAY = 0, p.RETARD = 1;
  p.NGAUSS = 16, p.NTERMS = 100;
  p.WIDTH = 20, p.Z1 = 0, p.Z2 = 5;
  p.CO = 1, p.SRCDECAY = 0;
  // The vectors are sized to their counts because rows overwrite element 0 or 1 in place.
  p.NHIST = 2, p.HTIME = {0, 10}, p.HCONC = {1, 3};
  p.NOBS = 2, p.XOBS = {10, 20}, p.YOBS = {0, -5}, p.ZOBS = {0, 10};
  // tMAX of 10 is the bound the tMIN rows move against: 11 fails and 10 passes.
  p.tMIN = 0, p.tMAX = 10, p.DELt = 1;
  p.NTIMES = 2, p.TIMES = {0, 5};
  p.XMIN = 0, p.XMAX = 100, p.DX = 10;
  p.YMIN = -20, p.YMAX = 20, p.DY = 10;
  p.ZMIN = 0, p.ZMAX = 10, p.DZ = 5;
  return p;
}

// Replaces the whole history with n identical entries and sets NHIST to match, for the capacity
// rows.
void history(ProblemData& p, int n, double time, double conc) {
  p.NHIST = n;
  p.HTIME.assign(n, time);
  p.HCONC.assign(n, conc);
}

// validateSource takes a program, so these wrappers give it the one-argument form that Row::check
// needs.
void source1(const ProblemData& p) { validateSource(p, PLUMEX1); }
void source2(const ProblemData& p) { validateSource(p, PLUMEX2); }
void source3(const ProblemData& p) { validateSource(p, PLUMEX3); }
void source4(const ProblemData& p) { validateSource(p, PLUMEX4); }
// The node counts come from gridCount on the job's own grid, so the count rows are driven by
// changing XMAX, DX and the like.
void counts(const ProblemData& p) {
  validateDistributionCounts(p, gridCount(p.XMIN, p.XMAX, p.DX), gridCount(p.YMIN, p.YMAX, p.DY),
                             gridCount(p.ZMIN, p.ZMAX, p.DZ));
}

constexpr double INF = std::numeric_limits<double>::infinity();
// What stopMessage is compared with when a check throws no RunStop.
constexpr const char* PASSES = "(no stop)";

// check is the routine under test and change the single edit to the valid job. message is the
// expected stop, or PASSES.
struct Row {
  const char* what;
  void (*check)(const ProblemData&);
  void (*change)(ProblemData&);
  const char* message;
};

// Where one change breaks two conditions, the expected message shows which check comes first. Z1 =
// -1 with Z2 = 11 stops at Z1, and Z1 = 12 with Z2 = 11 stops at the thickness test before the
// order test. -0.0 passes a >= 0 test but fails > 0. INF * 0 is NaN, which fails > 0. A spacing of
// 4e-9 over 10 gives 2.5e9 nodes, past 32 bits, so gridCount returns its negative value and the
// check reports no points.
const Row kRows[] = {
    // validatePatch
    {"patch over the whole thickness", validatePatch, [](ProblemData& p) { p.Z2 = 10; }, PASSES},
    {"negative zero bottom", validatePatch, [](ProblemData& p) { p.Z1 = -0.0; }, PASSES},
    {"bottom below 0", validatePatch, [](ProblemData& p) { p.Z1 = -1; }, "Z1 must be >= 0"},
    {"bottom below 0 and top above", validatePatch, [](ProblemData& p) { p.Z1 = -1, p.Z2 = 11; }, "Z1 must be >= 0"},
    {"top above thickness", validatePatch, [](ProblemData& p) { p.Z2 = 10.5; }, "Z2 must be <= thick"},
    {"top above thickness and below bottom", validatePatch, [](ProblemData& p) { p.Z1 = 12, p.Z2 = 11; },
     "Z2 must be <= thick"},
    {"empty patch", validatePatch, [](ProblemData& p) { p.Z1 = 5, p.Z2 = 5; }, "Z1 must be < z2"},
    // validateSolutionParameters
    {"256 Gauss points", validateSolutionParameters, [](ProblemData& p) { p.NGAUSS = 256; }, PASSES},
    {"257 Gauss points", validateSolutionParameters, [](ProblemData& p) { p.NGAUSS = 257; },
     "Too many Gauss points requested"},
    {"no Gauss points, no terms", validateSolutionParameters, [](ProblemData& p) { p.NGAUSS = 0, p.NTERMS = 0; },
     "No Gauss points requested"},
    {"negative Gauss points", validateSolutionParameters, [](ProblemData& p) { p.NGAUSS = -3; },
     "No Gauss points requested"},
    {"no terms", validateSolutionParameters, [](ProblemData& p) { p.NTERMS = 0; }, "No Fourier series terms requested"},
    {"a million terms", validateSolutionParameters, [](ProblemData& p) { p.NTERMS = 1000000; }, PASSES},
    // validateTransport
    {"zero retardation", validateTransport, [](ProblemData& p) { p.RETARD = 0; }, "RETARD must be > 0"},
    {"negative zero retardation", validateTransport, [](ProblemData& p) { p.RETARD = -0.0; }, "RETARD must be > 0"},
    {"zero retardation and no flow", validateTransport, [](ProblemData& p) { p.RETARD = 0, p.V = 0; },
     "RETARD must be > 0"},
    {"no flow, no diffusion", validateTransport, [](ProblemData& p) { p.V = 0; }, "V*ALPHAL+DSTAR must be > 0"},
    {"no flow, diffusion only", validateTransport, [](ProblemData& p) { p.V = 0, p.DSTAR = 1e-9; }, PASSES},
    {"infinite velocity, zero dispersivity", validateTransport, [](ProblemData& p) { p.V = INF, p.ALPHAL = 0; },
     "V*ALPHAL+DSTAR must be > 0"},
    {"zero horizontal dispersivity", validateTransport, [](ProblemData& p) { p.ALPHATH = 0; },
     "V*ALPHATH+DSTAR must be > 0"},
    {"zero vertical dispersivity", validateTransport, [](ProblemData& p) { p.ALPHATV = 0; }, PASSES},
    {"negative vertical dispersivity", validateTransport, [](ProblemData& p) { p.ALPHATV = -0.5; },
     "V*ALPHATV+DSTAR must be >= 0"},
    {"negative velocity", validateTransport, [](ProblemData& p) { p.V = -1, p.DSTAR = 5; },
     "V*ALPHAL+DSTAR must be > 0"},
    // validateSource, plumex1 and plumex2
    {"zero concentration, plumex1", source1, [](ProblemData& p) { p.CO = 0; }, "PATCH CONCENTRATION MUST BE > 0.0"},
    {"negative zero concentration, plumex2", source2, [](ProblemData& p) { p.CO = -0.0; },
     "PATCH CONCENTRATION MUST BE > 0.0"},
    {"negative source decay, plumex2", source2, [](ProblemData& p) { p.SRCDECAY = -1; }, PASSES},
    // validateSource, plumex3
    {"100 points, plumex3", source3, [](ProblemData& p) { history(p, 100, 1, 1); }, PASSES},
    {"101 points, plumex3", source3, [](ProblemData& p) { history(p, 101, 1, 1); },
     "Too many history points times specified"},
    {"no point, plumex3", source3, [](ProblemData& p) { history(p, 0, 1, 1); }, "No history points specified"},
    {"negative count, plumex3", source3, [](ProblemData& p) { history(p, 0, 1, 1), p.NHIST = -2; },
     "No history points specified"},
    {"negative time, plumex3", source3, [](ProblemData& p) { p.HTIME[1] = -1; }, "Invalid time history value"},
    {"negative concentration, plumex3", source3, [](ProblemData& p) { p.HCONC[0] = -1; }, PASSES},
    // validateSource, plumex4
    {"500 intervals, plumex4", source4, [](ProblemData& p) { history(p, 500, 1, 1); }, PASSES},
    {"501 intervals, plumex4", source4, [](ProblemData& p) { history(p, 501, 1, 1); },
     "Too many history points times specified"},
    {"negative concentration, plumex4", source4, [](ProblemData& p) { p.HCONC[1] = -1; },
     "Inflow concentration negative!"},
    {"negative time and concentration, plumex4", source4, [](ProblemData& p) { p.HTIME[1] = -1, p.HCONC[1] = -1; },
     "Invalid time history value"},
    {"negative concentration before a negative time", source4, [](ProblemData& p) { p.HCONC[0] = -1, p.HTIME[1] = -1; },
     "Inflow concentration negative!"},
    // validateObservations
    {"11 points", validateObservations,
     [](ProblemData& p) { p.NOBS = 11, p.XOBS.assign(11, 1), p.YOBS.assign(11, 1), p.ZOBS.assign(11, 1); },
     "Too many observation points requested"},
    {"negative x", validateObservations, [](ProblemData& p) { p.XOBS[1] = -1; }, "Invalid x-location"},
    {"negative z", validateObservations, [](ProblemData& p) { p.ZOBS[1] = -1; }, "Invalid z-location"},
    {"z above thickness", validateObservations, [](ProblemData& p) { p.ZOBS[1] = 10.001; }, "Invalid z-location"},
    {"z of point 1 before x of point 2", validateObservations, [](ProblemData& p) { p.ZOBS[0] = 11, p.XOBS[1] = -1; },
     "Invalid z-location"},
    {"negative y", validateObservations, [](ProblemData& p) { p.YOBS[0] = -1e6; }, PASSES},
    {"negative tMIN", validateObservations, [](ProblemData& p) { p.tMIN = -1; }, "tMIN must be >= 0"},
    {"tMAX below tMIN", validateObservations, [](ProblemData& p) { p.tMIN = 11; }, "tMAX must be >= tMIN"},
    {"tMAX equal to tMIN", validateObservations, [](ProblemData& p) { p.tMIN = 10; }, PASSES},
    {"zero time step", validateObservations, [](ProblemData& p) { p.DELt = 0; }, "DELt must be > 0"},
    // validateGrid
    {"negative XMIN", validateGrid, [](ProblemData& p) { p.XMIN = -1; }, "XMIN must be >= 0"},
    {"XMAX below XMIN", validateGrid, [](ProblemData& p) { p.XMIN = 200; }, "XMAX must be >= XMIN"},
    {"zero DX", validateGrid, [](ProblemData& p) { p.DX = 0; }, "DX must be > 0"},
    {"YMAX below YMIN", validateGrid, [](ProblemData& p) { p.YMAX = -30; }, "YMAX must be >= YMIN"},
    {"negative DY", validateGrid, [](ProblemData& p) { p.DY = -1; }, "DY must be > 0"},
    {"negative ZMIN", validateGrid, [](ProblemData& p) { p.ZMIN = -1; }, "ZMIN must be >= 0"},
    {"ZMAX below ZMIN", validateGrid, [](ProblemData& p) { p.ZMIN = 6, p.ZMAX = 5; }, "ZMAX must be >= ZMIN"},
    {"ZMAX above THICK", validateGrid, [](ProblemData& p) { p.ZMAX = 11; }, "ZMAX must be <= THICK"},
    {"zero DZ", validateGrid, [](ProblemData& p) { p.DZ = 0; }, "DZ must be > 0"},
    {"XMIN equal to XMAX, ZMAX at THICK", validateGrid, [](ProblemData& p) { p.XMAX = 0, p.ZMAX = 10; }, PASSES},
    // validateDistributionCounts (with the counts of gridCount)
    {"11 times", counts, [](ProblemData& p) { p.NTIMES = 11, p.TIMES.assign(10, 1); }, "Too many times requested"},
    {"negative time", counts, [](ProblemData& p) { p.TIMES[1] = -1; }, "Invalid time value"},
    {"251 x nodes", counts, [](ProblemData& p) { p.XMAX = 250, p.DX = 1; }, PASSES},
    {"252 x nodes", counts, [](ProblemData& p) { p.XMAX = 250.5, p.DX = 1; }, "Too many X points requested"},
    {"252 y nodes", counts, [](ProblemData& p) { p.YMAX = 231, p.DY = 1; }, "Too many Y points requested"},
    {"80 z nodes", counts, [](ProblemData& p) { p.ZMAX = 79, p.DZ = 1; }, PASSES},
    {"81 z nodes", counts, [](ProblemData& p) { p.ZMAX = 80, p.DZ = 1; }, "Too many Z points requested"},
    {"x count beyond 32 bits", counts, [](ProblemData& p) { p.XMAX = 1e10, p.DX = 1e-3; }, "No X points requested"},
    {"y count beyond 32 bits", counts, [](ProblemData& p) { p.DY = 1e-300; }, "No Y points requested"},
    {"z count beyond 32 bits", counts, [](ProblemData& p) { p.DZ = 4e-9; }, "No Z points requested"},
};

TEST(Validation, FirstFailingCheckStopsWithItsMessage) {
  // The whole table runs in one test, so each row relies on SCOPED_TRACE to name itself in a
  // failure.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    // A fresh copy per row, because rows write into the job.
    ProblemData p = validJob();
    // The unchanged job is checked first, so a stop on the next check can come only from this
    // row's change.
    EXPECT_EQ(stopMessage([&] { row.check(p); }), PASSES) << "the unchanged job must pass";
    row.change(p);
    // The expected message is the one the check throws first, so this also fixes the order of the
    // tests inside a routine.
    EXPECT_EQ(stopMessage([&] { row.check(p); }), row.message);
  }
}

// Each stop names the value its check is about, which the library's JobError
// carries: the first of the values the message names, the spacing for a count
// of nodes, the count for a capacity.
TEST(Validation, EachStopNamesTheValueItIsAbout) {
  // Keyed by message. at() throws for a message missing from the map, and the escaping exception
  // fails the test.
  const std::map<std::string, std::string> kNames = {
      {"Z1 must be >= 0", "Z1"},
      {"Z2 must be <= thick", "Z2"},
      {"Z1 must be < z2", "Z1"},
      {"Too many Gauss points requested", "NGAUSS"},
      {"No Gauss points requested", "NGAUSS"},
      {"No Fourier series terms requested", "NTERMS"},
      {"RETARD must be > 0", "RETARD"},
      {"V*ALPHAL+DSTAR must be > 0", "ALPHAL"},
      {"V*ALPHATH+DSTAR must be > 0", "ALPHATH"},
      {"V*ALPHATV+DSTAR must be >= 0", "ALPHATV"},
      {"PATCH CONCENTRATION MUST BE > 0.0", "CO"},
      {"Too many history points times specified", "NHIST"},
      {"No history points specified", "NHIST"},
      {"Invalid time history value", "HTIME"},
      {"Inflow concentration negative!", "HCONC"},
      {"Too many observation points requested", "NOBS"},
      {"Invalid x-location", "XOBS"},
      {"Invalid z-location", "ZOBS"},
      {"tMIN must be >= 0", "tMIN"},
      {"tMAX must be >= tMIN", "tMAX"},
      {"DELt must be > 0", "DELt"},
      {"XMIN must be >= 0", "XMIN"},
      {"XMAX must be >= XMIN", "XMAX"},
      {"DX must be > 0", "DX"},
      {"YMAX must be >= YMIN", "YMAX"},
      {"DY must be > 0", "DY"},
      {"ZMIN must be >= 0", "ZMIN"},
      {"ZMAX must be >= ZMIN", "ZMAX"},
      {"ZMAX must be <= THICK", "ZMAX"},
      {"DZ must be > 0", "DZ"},
      {"Too many times requested", "NTIMES"},
      {"Invalid time value", "TIMES"},
      {"Too many X points requested", "DX"},
      {"Too many Y points requested", "DY"},
      {"Too many Z points requested", "DZ"},
      {"No X points requested", "DX"},
      {"No Y points requested", "DY"},
      {"No Z points requested", "DZ"},
  };
  for (const Row& row : kRows) {
    // Rows that must pass throw nothing, so there is no named value to compare.
    if (std::string(row.message) == PASSES) continue;
    SCOPED_TRACE(row.what);
    ProblemData p = validJob();
    row.change(p);
    try {
      row.check(p);
      // Reached only when the check returned instead of throwing.
      ADD_FAILURE() << "no stop";
    } catch (const records::RunStop& stop) {
      // stop.check holds the job value the stop is about. For node counts this is the spacing, DX,
      // DY or DZ, not the range.
      EXPECT_EQ(stop.check, kNames.at(stop.message));
    }
  }
}

TEST(Validation, StopIsQuietWithStatusZero) {
  ProblemData p = validJob();
  p.Z1 = -1;
  try {
    validatePatch(p);
    FAIL() << "no stop";
  } catch (const records::RunStop& stop) {
    // A validation stop carries status 0 and no I/O failure.
    EXPECT_EQ(stop.status, 0);
    EXPECT_FALSE(stop.ioFailure.has_value());
  }
}

// Expected counts: the worked examples of the grid and, for 0 .. 0.25 by 0.1, the
// extended-precision result of data/grid_count_reference.py (double precision
// would give 4: 1/0.1 rounds to exactly 10 there).
TEST(GridCount, RoundsTheNumberOfSpacingsInExtendedPrecision) {
  struct Case {
    double min, max, d;
    std::int32_t count;
  };
  // The count is the rounded number of spacings plus 1. 0..10 by 4 gives 2.5 spacings, which
  // rounds to 3, so 4 nodes. 0..10 by 3 gives 3.33, which rounds to 3, so again 4 nodes.
  // 2147483646.5 rounds to 2147483647 spacings, which is one node past the 32-bit maximum. The
  // same sentinel comes back for 1e13 and 1e300 spacings and for an infinite range.
  const Case cases[] = {
      {0, 100, 10, 11},
      {-20, 20, 10, 5},
      {0, 10, 5, 3},
      {0, 0, 7, 1},
      {0, 10, 4, 4},
      {0, 10, 3, 4},
      {0, 250, 1, 251},
      {0, 250.5, 1, 252},
      {0, 79, 1, 80},
      {0, 0.25, 0.1, 3},
      {0, 2147483645, 1, 2147483646},
      {0, 2147483646.4, 1, 2147483647},
      {0, 2147483646.5, 1, -2147483647},  // 2^31 nodes do not fit
      {0, 1e10, 1e-3, -2147483647},
      {0, 1, 1e-300, -2147483647},
      {0, INF, 1, -2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + " .. " + std::to_string(c.max) + " by " + std::to_string(c.d));
    // The count is compared as std::int32_t, so the sentinel must match bit for bit and not only
    // in sign.
    EXPECT_EQ(gridCount(c.min, c.max, c.d), c.count);
  }
}

}  // namespace
}  // namespace plumex
