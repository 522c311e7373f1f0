#include "driver/breakthrough_run.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "driver/job.hpp"
#include "driver/program.hpp"
#include "kernel/gauss_legendre.hpp"
#include "records/run_stop.hpp"
#include "records/text_output.hpp"

namespace plumex {

// NOUT = trunc((tMAX - tMIN)*(1/DELt) + 0.5) + 1, the rounded number of steps
// plus one. Every intermediate stays in extended precision (64-bit significand)
// up to the truncation: rounding q to double first would change the count for
// ranges that sit just below a half step (tMAX = 0.25, DELt = 0.1 gives 3, not 4).
// A count that does not fit a 32-bit signed integer (or a range that is not a
// number at all, from infinite input values) is refused before the run starts.
std::int32_t countOutputTimes(const ProblemData& problem) {
  const long double r = 1.0L / static_cast<long double>(problem.DELt);
  const long double q =
      (static_cast<long double>(problem.tMAX) - static_cast<long double>(problem.tMIN)) * r + 0.5L;
  constexpr long double kLimit = std::numeric_limits<std::int32_t>::max();  // trunc(q) + 1 must fit
  if (!(q < kLimit)) records::stopWithMessage("Too many output times requested");
  return static_cast<std::int32_t>(q) + 1;
}

void runBreakthroughCurves(const Job& job, std::int32_t NOUT, records::TextOutput& console,
                           records::TextOutput& obs) {
  static const records::RecordLayout kHeading =
      records::parseLayout("(' CALCULATING CONCENTRATIONS FOR BTC AT TIME :',/)");
  static const records::RecordLayout kProgress = records::parseLayout("('+',1P,E12.3)");
  static const records::RecordLayout kGroup = records::parseLayout("(7X,5(1X,1P,E12.3))");

  const ProblemData& problem = job.problem;
  const bool ruleForEachTime = job.program.kernel == kernel::KernelVariant::SharedRule;
  kernel::GaussRule rule;  // plumex1: this output time's rule; otherwise the kernel's working storage

  // t, then one concentration per observation point; only this output time is held.
  std::array<records::FieldValue, 1 + MAXOBS> items{};
  const std::size_t count = 1 + static_cast<std::size_t>(problem.NOBS);

  records::writeRecords(console, kHeading);
  for (std::int32_t k = 1; k <= NOUT; ++k) {
    // Afresh from k - 1, never by accumulating DELt.
    const double t = static_cast<double>(k - 1) * problem.DELt + problem.tMIN;
    records::writeRecords(console, kProgress, {t});
    if (ruleForEachTime) kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), problem.NGAUSS, rule);
    items[0] = t;
    for (std::int32_t j = 1; j <= problem.NOBS; ++j) {
      const auto n = static_cast<std::size_t>(j - 1);
      items[n + 1] = sourceResponse(job, rule, problem.XOBS[n], problem.YOBS[n], problem.ZOBS[n], t);
    }
    records::writeRecords(obs, kGroup, std::span<const records::FieldValue>(items.data(), count));
  }
}

}  // namespace plumex
