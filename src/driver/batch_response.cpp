#include "driver/batch_response.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "driver/job.hpp"

namespace plumex {
namespace {

constexpr int MAXTHREADS = 256;

bool hasSourceHistory(const RunJob& job) {
  return job.program.source == SourceKind::ConstructedHistory || job.program.source == SourceKind::SpecifiedHistory;
}

// values[n] = combine(values[n], n) for every n, shared among `threads` threads.
template <class Combine>
void updateEach(std::span<double> values, int threads, Combine&& combine) {
  kernel::forEachPart(threads, [&](int part, int parts) {
    const auto [first, last] = kernel::partRange(values.size(), part, parts);
    for (std::size_t n = first; n < last; ++n) values[n] = combine(values[n], n);
  });
}

// The superposition of sourceResponse over many points: for each step in input
// order, term = u * dConc when the step has begun (elapsed > 0) and 0 otherwise,
// then sum = term + sum at every point. `unitSolution(elapsed, u)` fills the
// unit responses of all points; plumex1 and plumex2 scale one of them by CO.
// A step whose elapsed time an earlier step or output time met takes the unit
// responses kept then, when the caller has opened ws.kept: the same doubles.
template <class UnitSolution>
void superpose(const RunJob& job, double t, int threads, ResponseWorkspace& ws, std::span<double> concentration,
               UnitSolution&& unitSolution) {
  if (!hasSourceHistory(job)) {
    unitSolution(t, concentration);
    const double CO = job.problem.CO;
    updateEach(concentration, threads, [CO](double c, std::size_t) { return c * CO; });
    return;
  }
  std::fill(concentration.begin(), concentration.end(), 0.0);
  ws.unitResponse.resize(concentration.size());
  for (const SourceStep& step : job.history.steps) {
    const double elapsed = t - step.tStart;
    if (elapsed > 0.0) {
      const double* u = ws.kept.find(elapsed);
      if (u == nullptr) {
        unitSolution(elapsed, std::span<double>(ws.unitResponse));
        // Values cut short by a stop request mean nothing: never kept.
        if (!kernel::stopRequested(ws.unit.stop)) ws.kept.keep(elapsed, ws.unitResponse);
        u = ws.unitResponse.data();
      }
      const double dConc = step.dConc;
      updateEach(concentration, threads, [u, dConc](double sum, std::size_t n) { return u[n] * dConc + sum; });
    } else {
      updateEach(concentration, threads, [](double sum, std::size_t) { return 0.0 + sum; });
    }
  }
}

}  // namespace

int evaluationThreads() {
  if (const char* text = std::getenv("PLUMEX_THREADS")) {
    const std::string_view s(text);
    int n = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (error == std::errc() && end == s.data() + s.size() && n >= 1 && n <= MAXTHREADS) return n;
  }
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(MAXTHREADS)));
}

bool batchEvaluationPossible(const RunJob& job) { return kernel::isSupportedGaussSize(job.problem.NGAUSS); }

void sourceResponseOnGrid(const RunJob& job, kernel::GaussRule& rule, const kernel::TableAxes& grid, double t,
                          int threads, ResponseWorkspace& ws, std::span<double> concentration) {
  superpose(job, t, threads, ws, concentration, [&](double elapsed, std::span<double> u) {
    kernel::unitSolutionOnGrid(job.problem, job.coefficients, job.program.kernel, rule, grid, elapsed, threads, ws.unit,
                               u);
  });
}

void sourceResponseAtPoints(const RunJob& job, kernel::GaussRule& rule, const kernel::PointSet& points, double t,
                            ResponseWorkspace& ws, std::span<double> concentration) {
  superpose(job, t, 1, ws, concentration, [&](double elapsed, std::span<double> u) {
    kernel::unitSolutionAtPoints(job.problem, job.coefficients, job.program.kernel, rule, points, elapsed, ws.unit, u);
  });
}

double outputTime(const ProblemData& problem, std::int32_t k) {
  return static_cast<double>(k - 1) * problem.DELt + problem.tMIN;
}

kernel::PointSet observationPoints(const ProblemData& problem) {
  const auto n = static_cast<std::size_t>(problem.NOBS);
  return kernel::makePointSet(std::span<const double>(problem.XOBS).first(n),
                              std::span<const double>(problem.YOBS).first(n),
                              std::span<const double>(problem.ZOBS).first(n));
}

void concentrationsAtOutputTimes(const RunJob& job, const kernel::PointSet& points, std::int32_t first,
                                 std::int32_t count, std::vector<PointsWorkspace>& workspaces,
                                 std::span<double> values) {
  const ProblemData& problem = job.problem;
  const std::size_t nobs = points.index.size();
  const bool ruleForEachTime = job.program.kernel == kernel::KernelVariant::SharedRule;
  // Each part takes every n-th run of TIMES_TOGETHER times: later times cost
  // more (more steps have begun), and values of neighbouring times, which
  // share cache lines, stay with one thread.
  constexpr std::int32_t TIMES_TOGETHER = 8;
  kernel::forEachPart(static_cast<int>(workspaces.size()), [&](int part, int parts) {
    PointsWorkspace& ws = workspaces[static_cast<std::size_t>(part)];
    const UnitResponseScope kept(ws.response.kept, nobs, KEPT_POINT_RESPONSES_BYTES);
    for (std::int32_t b = 0; b < count; ++b) {
      if (b / TIMES_TOGETHER % parts != part) continue;
      const double t = outputTime(problem, first + b);
      if (ruleForEachTime) kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), problem.NGAUSS, ws.rule);
      sourceResponseAtPoints(job, ws.rule, points, t, ws.response,
                             values.subspan(static_cast<std::size_t>(b) * nobs, nobs));
    }
  });
}

}  // namespace plumex
