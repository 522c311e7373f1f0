#include "driver/breakthrough_run.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "driver/batch_response.hpp"
#include "driver/job.hpp"
#include "driver/program.hpp"
#include "driver/run_values.hpp"
#include "kernel/gauss_legendre.hpp"
#include "records/run_stop.hpp"
#include "records/text_output.hpp"

namespace plumex {
namespace {

// Console: the output time, overwriting the line in place.
void writeProgress(records::TextOutput& console, double t) {
  static const records::RecordLayout kProgress = records::parseLayout("('+',1P,E12.3)");
  records::writeRecords(console, kProgress, {t});
}

// JOBID.OBS: one group, t and the concentrations of the observation points.
void writeGroup(records::TextOutput& obs, double t, std::span<const double> c) {
  static const records::RecordLayout kGroup = records::parseLayout("(7X,5(1X,1P,E12.3))");
  std::array<records::FieldValue, 1 + MAXOBS> items{};
  items[0] = t;
  for (std::size_t j = 0; j < c.size(); ++j) items[j + 1] = c[j];
  records::writeRecords(obs, kGroup, std::span<const records::FieldValue>(items.data(), 1 + c.size()));
}

}  // namespace

// NOUT = trunc((tMAX - tMIN)*(1/DELt) + 0.5) + 1, the rounded number of steps
// plus one. Every intermediate stays in extended precision (64-bit significand)
// up to the truncation: rounding q to double first would change the count for
// ranges that sit just below a half step (tMAX = 0.25, DELt = 0.1 gives 3, not 4).
// A count that does not fit a 32-bit signed integer (or a range that is not a
// number at all, from infinite input values) is refused before the run starts.
std::int32_t countOutputTimes(const ProblemData& problem) {
  const long double r = 1.0L / static_cast<long double>(problem.DELt);
  const long double q = (static_cast<long double>(problem.tMAX) - static_cast<long double>(problem.tMIN)) * r + 0.5L;
  constexpr long double kLimit = std::numeric_limits<std::int32_t>::max();  // trunc(q) + 1 must fit
  if (!(q < kLimit)) records::stopOnCheck("DELt", "Too many output times requested");
  return static_cast<std::int32_t>(q) + 1;
}

namespace {

// Output times evaluated together, in parallel, before their lines are written:
// enough to keep every thread busy, few enough that the progress line moves.
constexpr std::int32_t TIMES_PER_BLOCK = 128;

// Point by point through sourceResponse: used when the batch evaluation cannot
// stand in for it (an unsupported NGAUSS must stop exactly where a rule is first
// built, after the records shown before that point).
void runPointByPoint(const RunJob& job, std::int32_t NOUT, records::TextOutput& console, records::TextOutput& obs) {
  const ProblemData& problem = job.problem;
  const bool ruleForEachTime = job.program.kernel == kernel::KernelVariant::SharedRule;
  kernel::GaussRule rule;  // plumex1: this output time's rule; otherwise the kernel's working storage
  std::array<double, MAXOBS> c{};
  for (std::int32_t k = 1; k <= NOUT; ++k) {
    records::stopIfInterrupted();
    const double t = outputTime(problem, k);
    writeProgress(console, t);
    if (ruleForEachTime) kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), problem.NGAUSS, rule);
    for (std::int32_t j = 1; j <= problem.NOBS; ++j) {
      const auto n = static_cast<std::size_t>(j - 1);
      c[n] = sourceResponse(job, rule, problem.XOBS[n], problem.YOBS[n], problem.ZOBS[n], t);
    }
    writeGroup(obs, t, std::span<const double>(c.data(), static_cast<std::size_t>(problem.NOBS)));
    if (job.values) job.values->wells(k, 1, std::span<const double>(c.data(), static_cast<std::size_t>(problem.NOBS)));
  }
}

// A block of output times at a time: their concentrations in parallel, then
// their progress records and groups in order, the same bytes as point by point.
void runInBlocks(const RunJob& job, std::int32_t NOUT, records::TextOutput& console, records::TextOutput& obs) {
  const ProblemData& problem = job.problem;
  const auto nobs = static_cast<std::size_t>(problem.NOBS);
  const kernel::PointSet points = observationPoints(problem);
  std::vector<PointsWorkspace> workspaces(static_cast<std::size_t>(evaluationThreads()));
  // A huge job still stops within a block of work; what an interruption cut
  // short is never written, as the safe point comes before each group.
  for (PointsWorkspace& ws : workspaces) ws.response.unit.stop = &records::interruptRequest();
  std::vector<double> values(static_cast<std::size_t>(TIMES_PER_BLOCK) * nobs);
  const records::ConsoleFlushTimer timer(console);
  for (std::int32_t first = 1; first <= NOUT; first += std::min(TIMES_PER_BLOCK, NOUT - first + 1)) {
    const std::int32_t count = std::min(TIMES_PER_BLOCK, NOUT - first + 1);
    console.flush();
    concentrationsAtOutputTimes(job, points, first, count, workspaces, values);
    for (std::int32_t b = 0; b < count; ++b) {
      records::stopIfInterrupted();
      const double t = outputTime(problem, first + b);
      writeProgress(console, t);
      writeGroup(obs, t, std::span<const double>(values).subspan(static_cast<std::size_t>(b) * nobs, nobs));
    }
    if (job.values)
      job.values->wells(first, count, std::span<const double>(values).first(static_cast<std::size_t>(count) * nobs));
  }
  console.flush();
}

}  // namespace

void runBreakthroughCurves(const RunJob& job, std::int32_t NOUT, records::TextOutput& console,
                           records::TextOutput& obs) {
  static const records::RecordLayout kHeading =
      records::parseLayout("(' CALCULATING CONCENTRATIONS FOR BTC AT TIME :',/)");
  records::writeRecords(console, kHeading);
  if (batchEvaluationPossible(job)) {
    runInBlocks(job, NOUT, console, obs);
  } else {
    runPointByPoint(job, NOUT, console, obs);
  }
}

}  // namespace plumex
