/*
 * Estimates how accurate a job's concentrations are by recomputing them with a different Gauss
 * rule size (NGAUSS) and series length (NTERMS) and taking relative differences, and recommends
 * sizes that meet a tolerance. streamEstimates sends the well curves in blocks of output times,
 * then one block per distribution time, to a sink as EstimatedBlocks. recommendGauss and
 * recommendTerms evaluate arbitrary places through valuesAt, which groups the places by time and
 * evaluates each group at a JobAtResolution. Before each evaluation they charge its cost, as
 * computed by placesWork, to a WorkBudget. The JobToCheck overloads at the end forward to the
 * CheckedJob versions.
 */
#include "plumex/accuracy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "api/alternative_values.hpp"
#include "api/job_to_check.hpp"
#include "driver/batch_response.hpp"
#include "driver/job.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/node_accumulation.hpp"

namespace plumex {
namespace {

// Output times evaluated together: enough to keep every thread busy.
constexpr std::int32_t TIMES_PER_BLOCK = 128;

// The job with another NGAUSS and NTERMS. RunJob refers into `problem`, so this
// record stays where it was made.
struct JobAtResolution {
  // Declared before `job` so it is built first: the initialiser binds `job` to this copy, not to
  // the caller's problem.
  ProblemData problem;
  RunJob job;
  JobAtResolution(const CheckedJob& base, Resolution r)
      : problem(base.problem), job{base.program, problem, base.history, base.coefficients} {
    // Set after `job` is built; `job` still sees them because it refers to `problem`.
    problem.NGAUSS = r.NGAUSS;
    problem.NTERMS = r.NTERMS;
  }
  // A copy's RunJob would still point into the original's `problem`, so copying is forbidden.
  JobAtResolution(const JobAtResolution&) = delete;
  JobAtResolution& operator=(const JobAtResolution&) = delete;
};

// The sets the job's values are compared with: the next larger rule, and for a
// partial patch half and twice the series terms.
struct ComparedSets {
  // Holds one length only, the job's own NTERMS, at the comparison rule size.
  AlternativeSet gauss;
  std::optional<AlternativeSet> series;
};

// Example: a partial patch with M = 16 gives series lengths {8, 32}. If M is above half the int32
// range, only {M/2} is kept, so moreTerms stays unset.
ComparedSets comparedSets(const CheckedJob& job) {
  const std::int32_t N = job.problem.NGAUSS, M = job.problem.NTERMS;
  ComparedSets sets{{comparisonGaussSize(N), {M}}, std::nullopt};
  if (job.coefficients.PARTIAL) {
    sets.series = AlternativeSet{N, {M / 2}};
    if (M <= std::numeric_limits<std::int32_t>::max() / 2) sets.series->NTERMS.push_back(2 * M);
  }
  return sets;
}

// The estimates of value i from the job's own values and the alternatives.
EstimatedValue estimated(const std::vector<double>& own, const std::vector<std::vector<double>>& gauss,
                         const std::vector<std::vector<double>>& series, std::size_t i) {
  EstimatedValue e;
  e.value = own[i];
  // gauss[0] is the only length in the gauss set; series[0] is M/2 and series[1] is 2M, the order
  // comparedSets pushed them.
  e.gauss = relativeDifference(gauss[0][i], e.value);
  if (!series.empty()) e.fewerTerms = relativeDifference(series[0][i], e.value);
  if (series.size() > 1) e.moreTerms = relativeDifference(series[1][i], e.value);
  return e;
}

// The job's own values through the programs' evaluation; the alternatives
// through the cheaper one of api/alternative_values.hpp.
void streamCurves(const CheckedJob& job, bool comparisons, const std::function<void(const EstimatedBlock&)>& sink) {
  const ComparedSets sets = comparedSets(job);
  const JobAtResolution own(job, {job.problem.NGAUSS, job.problem.NTERMS});
  const kernel::PointSet points = observationPoints(job.problem);
  // Values are laid out [time][well], well fastest, which is how placeOf decodes them.
  const auto nobs = points.index.size();
  // One workspace per thread, reused across blocks so that buffers are not reallocated.
  const auto threads = static_cast<std::size_t>(evaluationThreads());
  std::vector<PointsWorkspace> workspaces(threads);
  std::vector<AlternativeWorkspace> alternativeWorkspaces(threads);
  std::vector<double> values;
  std::vector<std::vector<double>> gauss, series;
  std::vector<EstimatedValue> block;
  // Output times are 1-based. Example: NOUT = 300 gives blocks starting at 1, 129 and 257 with
  // 128, 128 and 44 times.
  for (std::int32_t first = 1; first <= job.NOUT; first += TIMES_PER_BLOCK) {
    const std::int32_t count = std::min(TIMES_PER_BLOCK, job.NOUT - first + 1);
    values.resize(static_cast<std::size_t>(count) * nobs);
    concentrationsAtOutputTimes(own.job, points, first, count, workspaces, values);
    block.resize(values.size());
    if (comparisons) {
      alternativeValuesAtOutputTimes(job, sets.gauss, points, first, count, alternativeWorkspaces, gauss);
      if (sets.series)
        alternativeValuesAtOutputTimes(job, *sets.series, points, first, count, alternativeWorkspaces, series);
      // When there is no series set, `series` stays empty and estimated leaves the term estimates
      // unset.
      for (std::size_t i = 0; i < values.size(); ++i) block[i] = estimated(values, gauss, series, i);
    } else {
      for (std::size_t i = 0; i < values.size(); ++i) block[i] = EstimatedValue{values[i]};
    }
    // The offset is the index of the block's first value in the whole curve output, and 0 marks
    // curves because distributions count from 1. `block` is overwritten in the next iteration.
    sink({0, static_cast<std::size_t>(first - 1) * nobs, block});
  }
}

// n is the 1-based index into TIMES; the whole grid at that time goes out as one block at offset
// 0.
void streamDistribution(const CheckedJob& job, int n, bool comparisons,
                        const std::function<void(const EstimatedBlock&)>& sink) {
  const ComparedSets sets = comparedSets(job);
  const JobAtResolution own(job, {job.problem.NGAUSS, job.problem.NTERMS});
  const GridAxes& g = job.grid;
  const kernel::TableAxes axes{g.x, g.y, g.z};
  const double t = job.problem.TIMES[static_cast<std::size_t>(n - 1)];
  const int threads = evaluationThreads();
  // Laid out [z][y][x], x fastest.
  std::vector<double> values(g.x.size() * g.y.size() * g.z.size());
  kernel::GaussRule rule;
  // Only SharedRule needs the rule built here; other variants receive it default-constructed. The
  // rule runs over tau in [0, t^(1/4)], since the series rates use tau^4 as the time.
  if (job.program.kernel == kernel::KernelVariant::SharedRule) {
    kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), job.problem.NGAUSS, rule);
  }
  ResponseWorkspace workspace;
  sourceResponseOnGrid(own.job, rule, axes, t, threads, workspace, values);

  std::vector<EstimatedValue> block(values.size());
  if (comparisons) {
    AlternativeWorkspace alternativeWorkspace;
    std::vector<std::vector<double>> gauss, series;
    alternativeGridValues(job, sets.gauss, axes, t, threads, alternativeWorkspace, gauss);
    if (sets.series) alternativeGridValues(job, *sets.series, axes, t, threads, alternativeWorkspace, series);
    for (std::size_t i = 0; i < values.size(); ++i) block[i] = estimated(values, gauss, series, i);
  } else {
    for (std::size_t i = 0; i < values.size(); ++i) block[i] = EstimatedValue{values[i]};
  }
  sink({n, 0, block});
}

// The number of kernel evaluations one concentration at time t needs.
double startedSteps(const CheckedJob& job, double t) {
  // Counts source steps with tStart before t, matching superpose, which skips steps with no
  // elapsed time. Example: steps at 0, 5 and 10 with t = 7 give 2.
  if (job.program.source == SourceKind::Constant || job.program.source == SourceKind::Decaying) return t > 0 ? 1 : 0;
  return static_cast<double>(std::count_if(job.history.steps.begin(), job.history.steps.end(),
                                           [t](const SourceStep& s) { return t - s.tStart > 0.0; }));
}

// A cost model, not a time. Example: 2 steps, NGAUSS 32, nx = ny = nz = 10, 1000 points, partial
// with 16 terms: 2 * 32 * (10 + 10 + 1000 + 160) = 75520.
double evaluationWork(const CheckedJob& job, Resolution r, std::size_t nx, std::size_t ny, std::size_t nz,
                      std::size_t points, double t) {
  const double terms = job.coefficients.PARTIAL ? static_cast<double>(r.NTERMS) : 1.0;
  return startedSteps(job, t) * r.NGAUSS * (static_cast<double>(nx + ny + points) + static_cast<double>(nz) * terms);
}

// The places grouped by time: the indices of each group, groups in order of time.
std::vector<std::vector<std::size_t>> groupsByTime(std::span<const ValuePlace> places) {
  // Keyed by the exact double, so only equal times share a group. Groups come out in ascending
  // time, with indices in their input order.
  std::map<double, std::vector<std::size_t>> byTime;
  for (std::size_t i = 0; i < places.size(); ++i) byTime[places[i].t].push_back(i);
  std::vector<std::vector<std::size_t>> groups;
  for (auto& [t, indices] : byTime) groups.push_back(std::move(indices));
  return groups;
}

kernel::PointSet pointSetOf(std::span<const ValuePlace> places, const std::vector<std::size_t>& group) {
  std::vector<double> x, y, z;
  // Coordinates are gathered in group order, so the q-th point of the set is the q-th index of the
  // group.
  for (std::size_t i : group) x.push_back(places[i].x), y.push_back(places[i].y), z.push_back(places[i].z);
  return kernel::makePointSet(x, y, z);
}

}  // namespace

// upper_bound needs GAUSSSIZES ascending and gives the first size strictly greater than N, so N
// need not be one of the sizes. 0 means no larger size.
std::int32_t nextLargerGaussSize(std::int32_t N) {
  const auto* next = std::upper_bound(GAUSSSIZES.begin(), GAUSSSIZES.end(), N);
  return next == GAUSSSIZES.end() ? 0 : *next;
}

// The largest rule has no larger one: the one before it stands in.
std::int32_t comparisonGaussSize(std::int32_t N) {
  const std::int32_t next = nextLargerGaussSize(N);
  // Needs at least two sizes in GAUSSSIZES.
  return next != 0 ? next : GAUSSSIZES[GAUSSSIZES.size() - 2];
}

// Example: alternative 1.01 against value 1.0 gives 0.01. Identical values give 0. A zero value
// with any difference gives infinity, and so does a NaN or infinite difference, for instance from
// inf - inf.
double relativeDifference(double alternative, double value) {
  const double difference = std::fabs(alternative - value);
  if (difference == 0.0) return 0.0;
  if (!std::isfinite(difference) || value == 0.0) return std::numeric_limits<double>::infinity();
  return difference / std::fabs(value);
}

namespace {

// Inverts the layouts above. Curves: with nobs = 3, index 7 is well 1 at output time 3. Grid: with
// nx = 4 and ny = 5, index 27 is x[3], y[1], z[1].
ValuePlace placeOf(const CheckedJob& job, const CheckedOutput& output, std::size_t index) {
  if (output.distribution == 0) {
    const auto nobs = static_cast<std::size_t>(job.problem.NOBS);
    const std::size_t well = index % nobs;
    const auto k = static_cast<std::int32_t>(index / nobs) + 1;
    return {job.problem.XOBS[well], job.problem.YOBS[well], job.problem.ZOBS[well], outputTime(job.problem, k)};
  }
  const GridAxes& g = job.grid;
  const std::size_t nx = g.x.size(), ny = g.y.size();
  return {g.x[index % nx], g.y[(index / nx) % ny], g.z[index / (nx * ny)],
          job.problem.TIMES[static_cast<std::size_t>(output.distribution - 1)]};
}

void streamEstimates(const CheckedJob& job, bool comparisons, const std::function<void(const EstimatedBlock&)>& sink) {
  if (job.problem.NOBS > 0) streamCurves(job, comparisons, sink);
  // The sink sees the curves first, then the distributions in order of n. There are none without
  // grid x values.
  for (int n = 1; n <= job.problem.NTIMES && !job.grid.x.empty(); ++n) streamDistribution(job, n, comparisons, sink);
}

std::vector<double> valuesAt(const CheckedJob& job, Resolution resolution, std::span<const ValuePlace> places) {
  const JobAtResolution at(job, resolution);
  const std::vector<std::vector<std::size_t>> groups = groupsByTime(places);
  const bool ruleForEachTime = job.program.kernel == kernel::KernelVariant::SharedRule;
  std::vector<double> values(places.size());
  // Never more parts than time groups, and at least one.
  const int threads = std::max(1, std::min(evaluationThreads(), static_cast<int>(groups.size())));
  kernel::forEachPart(threads, [&](int part, int parts) {
    PointsWorkspace ws;
    std::vector<double> c;
    // Groups go round-robin to the parts, and each place lies in exactly one group, so parts write
    // disjoint entries of `values`.
    for (std::size_t g = static_cast<std::size_t>(part); g < groups.size(); g += static_cast<std::size_t>(parts)) {
      const double t = places[groups[g].front()].t;
      const kernel::PointSet points = pointSetOf(places, groups[g]);
      // The rule depends on t, so SharedRule rebuilds it for each group's time.
      if (ruleForEachTime) kernel::gaussLegendreRule(0.0, std::sqrt(std::sqrt(t)), resolution.NGAUSS, ws.rule);
      c.resize(groups[g].size());
      sourceResponseAtPoints(at.job, ws.rule, points, t, ws.response, c);
      // Puts the results back at the places' original positions.
      for (std::size_t q = 0; q < c.size(); ++q) values[groups[g][q]] = c[q];
    }
  });
  return values;
}

// Follows the same evaluations as streamEstimates: one per output time for the wells and one per
// distribution time for the grid.
double outputsWork(const CheckedJob& job, Resolution r) {
  double work = 0;
  if (job.problem.NOBS > 0) {
    const kernel::PointSet points = observationPoints(job.problem);
    for (std::int32_t k = 1; k <= job.NOUT; ++k) {
      work += evaluationWork(job, r, points.x.size(), points.y.size(), points.z.size(), points.index.size(),
                             outputTime(job.problem, k));
    }
  }
  const GridAxes& g = job.grid;
  for (int n = 1; n <= job.problem.NTIMES && !g.x.empty(); ++n) {
    work += evaluationWork(job, r, g.x.size(), g.y.size(), g.z.size(), g.x.size() * g.y.size() * g.z.size(),
                           job.problem.TIMES[static_cast<std::size_t>(n - 1)]);
  }
  return work;
}

// Follows valuesAt's grouping, so the cost charged matches what valuesAt then evaluates.
double placesWork(const CheckedJob& job, Resolution r, std::span<const ValuePlace> places) {
  double work = 0;
  for (const std::vector<std::size_t>& group : groupsByTime(places)) {
    const kernel::PointSet points = pointSetOf(places, group);
    work += evaluationWork(job, r, points.x.size(), points.y.size(), points.z.size(), group.size(),
                           places[group.front()].t);
  }
  return work;
}

// Walks up GAUSSSIZES from the job's rule, judging each candidate against the next larger one.
// Returns NGAUSS with verified set once the worst difference is within tol. If no comparison runs,
// remaining stays startingWorst; if the job already uses the largest size, NGAUSS is returned
// unchanged.
GaussAdvice recommendGauss(const CheckedJob& job, std::span<const ValuePlace> places, double tol, double startingWorst,
                           WorkBudget& budget) {
  const std::int32_t M = job.problem.NTERMS;
  GaussAdvice advice;
  advice.NGAUSS = job.problem.NGAUSS;
  advice.remaining = startingWorst;
  std::int32_t candidate = nextLargerGaussSize(job.problem.NGAUSS);
  if (candidate == 0) return advice;
  std::vector<double> current;
  for (;;) {
    advice.NGAUSS = candidate;
    const std::int32_t next = nextLargerGaussSize(candidate);
    // The candidate is returned unverified, with remaining from the previous comparison or from
    // startingWorst.
    if (next == 0) return advice;  // 256: nothing larger to check it with
    // Only the first candidate is evaluated here; later ones reuse the previous iteration's
    // `larger`, so each size is evaluated once.
    if (current.empty()) {
      // Nothing is evaluated unless the budget covers it; a refusal ends the search, leaving
      // NGAUSS at the unverified candidate.
      if (!budget.spend(placesWork(job, {candidate, M}, places))) break;
      current = valuesAt(job, {candidate, M}, places);
    }
    if (!budget.spend(placesWork(job, {next, M}, places))) break;
    std::vector<double> larger = valuesAt(job, {next, M}, places);
    double worst = 0;
    // An infinite difference at any place keeps the candidate from passing.
    for (std::size_t i = 0; i < places.size(); ++i) worst = std::max(worst, relativeDifference(larger[i], current[i]));
    advice.remaining = worst;
    if (worst <= tol) {
      advice.verified = true;
      return advice;
    }
    current = std::move(larger);
    candidate = next;
  }
  advice.outOfBudget = true;
  return advice;
}

// Doubles the candidate from 2 * NTERMS and judges each against half and twice its length.
// Example: NTERMS 8 compares 8, 16 and 32, then 16, 32 and 64. The 64-bit counter keeps the
// doubling from overflowing. If even the first candidate's double exceeds MAXCHECKTERMS, the job's
// NTERMS comes back with found unset.
SeriesAdvice recommendTerms(const CheckedJob& job, std::span<const ValuePlace> places, std::int32_t NGAUSS, double tol,
                            WorkBudget& budget) {
  SeriesAdvice advice;
  advice.NTERMS = job.problem.NTERMS;
  std::map<std::int32_t, std::vector<double>> computed;
  // The values with `terms` terms, or nullptr when the budget does not allow them.
  const auto valuesWith = [&](std::int32_t terms) -> const std::vector<double>* {
    auto found = computed.find(terms);
    if (found != computed.end()) return &found->second;
    if (!budget.spend(placesWork(job, {NGAUSS, terms}, places))) return nullptr;
    return &(computed[terms] = valuesAt(job, {NGAUSS, terms}, places));
  };
  for (std::int64_t candidate = 2 * static_cast<std::int64_t>(job.problem.NTERMS); 2 * candidate <= MAXCHECKTERMS;
       candidate *= 2) {
    const auto terms = static_cast<std::int32_t>(candidate);
    const std::vector<double>* fewer = valuesWith(terms / 2);
    // The chain stops at the first refusal, so nothing more is charged once the budget is short.
    const std::vector<double>* mid = fewer ? valuesWith(terms) : nullptr;
    const std::vector<double>* more = mid ? valuesWith(2 * terms) : nullptr;
    if (!more) {
      advice.outOfBudget = true;
      return advice;
    }
    advice.NTERMS = terms;
    double worst = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
      worst = std::max({worst, relativeDifference((*fewer)[i], (*mid)[i]), relativeDifference((*more)[i], (*mid)[i])});
    }
    advice.remaining = worst;
    if (worst <= tol) {
      advice.found = true;
      return advice;
    }
    // The next round uses `terms` and `2 * terms` as its fewer and mid lengths, so only `terms /
    // 2` can be dropped from the cache.
    computed.erase(terms / 2);
  }
  return advice;
}

}  // namespace

// The public entry points unwrap the JobToCheck and call the versions above.
ValuePlace placeOf(const JobToCheck& job, const CheckedOutput& output, std::size_t index) {
  return placeOf(job.impl(), output, index);
}

void streamEstimates(const JobToCheck& job, bool comparisons, const std::function<void(const EstimatedBlock&)>& sink) {
  streamEstimates(job.impl(), comparisons, sink);
}

double outputsWork(const JobToCheck& job, Resolution resolution) { return outputsWork(job.impl(), resolution); }

GaussAdvice recommendGauss(const JobToCheck& job, std::span<const ValuePlace> places, double tol, double startingWorst,
                           WorkBudget& budget) {
  return recommendGauss(job.impl(), places, tol, startingWorst, budget);
}

SeriesAdvice recommendTerms(const JobToCheck& job, std::span<const ValuePlace> places, std::int32_t NGAUSS, double tol,
                            WorkBudget& budget) {
  return recommendTerms(job.impl(), places, NGAUSS, tol, budget);
}

}  // namespace plumex
