#include "driver/validation.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kernel/gauss_legendre.hpp"
#include "records/run_stop.hpp"

namespace plumex {
namespace {

// Stops the run with `message` when `fails` holds; `name` is the value the
// check is about, for the library's JobError.
void check(bool fails, const char* name, const char* message) {
  if (fails) records::stopOnCheck(name, message);
}

// Entries 1 .. count of a list read from the file. The reader stores every entry
// it reads, so the list holds `count` entries once the count has passed its
// capacity check; the bound only keeps a hand-made ProblemData from overrunning.
std::size_t entries(std::int32_t count, const std::vector<double>& list) {
  return count <= 0 ? 0 : std::min(static_cast<std::size_t>(count), list.size());
}

}  // namespace

void validatePatch(const ProblemData& p) {
  check(p.Z1 < 0, "Z1", "Z1 must be >= 0");
  check(p.Z2 > p.THICK, "Z2", "Z2 must be <= thick");
  check(p.Z1 >= p.Z2, "Z1", "Z1 must be < z2");
}

void validateSolutionParameters(const ProblemData& p) {
  check(p.NGAUSS < 1, "NGAUSS", "No Gauss points requested");
  check(p.NGAUSS > kernel::MAXGAUSS, "NGAUSS", "Too many Gauss points requested");
  check(p.NTERMS < 1, "NTERMS", "No Fourier series terms requested");
}

// The solution divides by RETARD and by the longitudinal and horizontal
// dispersion, and takes the square root of the vertical one. A sum that is not a
// number (an infinite velocity times a zero dispersivity) is refused as well.
void validateTransport(const ProblemData& p) {
  check(!(p.RETARD > 0), "RETARD", "RETARD must be > 0");
  check(!(p.V * p.ALPHAL + p.DSTAR > 0), "ALPHAL", "V*ALPHAL+DSTAR must be > 0");
  check(!(p.V * p.ALPHATH + p.DSTAR > 0), "ALPHATH", "V*ALPHATH+DSTAR must be > 0");
  check(!(p.V * p.ALPHATV + p.DSTAR >= 0), "ALPHATV", "V*ALPHATV+DSTAR must be >= 0");
}

void validateSource(const ProblemData& p, const Program& program) {
  if (program.source == SourceKind::Constant || program.source == SourceKind::Decaying) {
    check(p.CO <= 0, "CO", "PATCH CONCENTRATION MUST BE > 0.0");
    return;
  }
  check(p.NHIST > program.MAXHIST, "NHIST", "Too many history points times specified");
  check(p.NHIST < 1, "NHIST", "No history points specified");
  const bool concentrationsChecked = program.source == SourceKind::SpecifiedHistory;
  for (std::size_t i = 0; i < entries(p.NHIST, p.HTIME); ++i) {
    check(p.HTIME[i] < 0, "HTIME", "Invalid time history value");
    check(concentrationsChecked && p.HCONC[i] < 0, "HCONC", "Inflow concentration negative!");
  }
}

void validateObservations(const ProblemData& p) { validateObservations(p, CountLimits::Programs); }

void validateObservations(const ProblemData& p, CountLimits limits) {
  const bool limited = limits == CountLimits::Programs;
  check(limited && p.NOBS > MAXOBS, "NOBS", "Too many observation points requested");
  for (std::size_t j = 0; j < entries(p.NOBS, p.ZOBS); ++j) {
    check(p.XOBS[j] < 0, "XOBS", "Invalid x-location");
    check(p.ZOBS[j] < 0, "ZOBS", "Invalid z-location");
    check(p.ZOBS[j] > p.THICK, "ZOBS", "Invalid z-location");
  }
  check(p.tMIN < 0, "tMIN", "tMIN must be >= 0");
  check(p.tMIN > p.tMAX, "tMAX", "tMAX must be >= tMIN");
  check(p.DELt <= 0, "DELt", "DELt must be > 0");
}

void validateGrid(const ProblemData& p) {
  check(p.XMIN < 0, "XMIN", "XMIN must be >= 0");
  check(p.XMIN > p.XMAX, "XMAX", "XMAX must be >= XMIN");
  check(p.DX <= 0, "DX", "DX must be > 0");
  check(p.YMIN > p.YMAX, "YMAX", "YMAX must be >= YMIN");
  check(p.DY <= 0, "DY", "DY must be > 0");
  check(p.ZMIN < 0, "ZMIN", "ZMIN must be >= 0");
  check(p.ZMIN > p.ZMAX, "ZMAX", "ZMAX must be >= ZMIN");
  check(p.ZMAX > p.THICK, "ZMAX", "ZMAX must be <= THICK");
  check(p.DZ <= 0, "DZ", "DZ must be > 0");
}

void validateDistributionCounts(const ProblemData& p, std::int32_t NX, std::int32_t NY, std::int32_t NZ) {
  validateDistributionCounts(p, NX, NY, NZ, CountLimits::Programs);
}

void validateDistributionCounts(const ProblemData& p, std::int32_t NX, std::int32_t NY, std::int32_t NZ,
                                CountLimits limits) {
  const bool limited = limits == CountLimits::Programs;
  check(limited && p.NTIMES > MAXTIMES, "NTIMES", "Too many times requested");
  for (std::size_t k = 0; k < entries(p.NTIMES, p.TIMES); ++k) {
    check(p.TIMES[k] < 0, "TIMES", "Invalid time value");
  }
  check(limited && NX > MAXNX, "DX", "Too many X points requested");
  check(NX < 1, "DX", "No X points requested");
  check(limited && NY > MAXNY, "DY", "Too many Y points requested");
  check(NY < 1, "DY", "No Y points requested");
  check(limited && NZ > MAXNZ, "DZ", "Too many Z points requested");
  check(NZ < 1, "DZ", "No Z points requested");
}

// The range times the reciprocal spacing, plus one half, all in extended
// precision and never rounded to double before the cut toward zero. Like a
// 32-bit integer conversion that overflows, a count that cannot be held gives
// -2147483647, which the count check refuses as "no points".
std::int32_t gridCount(double min, double max, double d) {
  constexpr std::int32_t UNHELD = -2147483647;
  const long double r = 1.0L / static_cast<long double>(d);
  const long double q = (static_cast<long double>(max) - static_cast<long double>(min)) * r + 0.5L;
  if (!(q > -2147483649.0L && q < 2147483647.0L)) return UNHELD;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(q) + 1);
}

}  // namespace plumex
