/*
 * Solves the fit from several start points and groups the results into distinct optima. The first
 * start is the parameters' initial values; the rest are Latin hypercube points mapped into each
 * parameter's bounds by unscaled. Worker threads take start indices from a shared atomic counter
 * and write each fit into its own slot, so the output order does not depend on scheduling. Each
 * worker builds one residual function from the factory on its first job. Failures are kept per
 * start and the first in index order is rethrown after every thread has joined.
 */
#include "fit/multi_start.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>

#include "fit/latin_hypercube.hpp"

namespace plumex::fit {

namespace {

// Position of `value` in the parameter's range on its own scale, 0 .. 1.
double scaled(const Parameter& p, double value) {
  // On the log scale the position is measured between ln min and ln max: min 1, max 100, value 10
  // gives (ln 10 - 0) / ln 100 = 0.5.
  if (p.log) return (std::log(value) - std::log(p.min)) / (std::log(p.max) - std::log(p.min));
  return (value - p.min) / (p.max - p.min);
}

// The inverse of scaled: u = 0.5 with min 1, max 100 and log gives exp(0.5 ln 100) = 10; without
// log, min 0, max 10 gives 5.
double unscaled(const Parameter& p, double u) {
  if (p.log) return std::exp(std::log(p.min) + u * (std::log(p.max) - std::log(p.min)));
  return p.min + u * (p.max - p.min);
}

// A positive request is taken as given; otherwise hardware_concurrency is used, raised to 1 when
// it reports 0. The result is then capped at the job count but never below 1, so 8 processors with
// 3 jobs give 3 threads.
int threadCount(int requested, std::size_t jobs) {
  int n = requested > 0 ? requested : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, std::min(n, static_cast<int>(jobs)));
}

}  // namespace

// Point 0 is always the initial values, and hypercube point k becomes start k + 1; starts = 10
// gives 1 + 9 points. Each unit-cube coordinate is mapped into its own parameter's bounds.
std::vector<std::vector<double>> startPoints(const std::vector<Parameter>& parameters, int starts, std::uint64_t seed) {
  std::vector<std::vector<double>> points;
  std::vector<double> initial;
  for (const Parameter& p : parameters) initial.push_back(p.initial);
  points.push_back(initial);
  for (const auto& u : latinHypercube(starts - 1, static_cast<int>(parameters.size()), seed)) {
    std::vector<double> point;
    for (std::size_t d = 0; d < parameters.size(); ++d) point.push_back(unscaled(parameters[d], u[d]));
    points.push_back(point);
  }
  return points;
}

std::vector<LocalFit> solveStarts(const FunctionFactory& factory, const std::vector<Parameter>& parameters,
                                  const std::vector<std::vector<double>>& points, const std::vector<int>& indices,
                                  const SolveOptions& options, int threads, const Progress& progress) {
  // Each index i is handed to exactly one worker, so fits[i] and failures[i] are written without a
  // lock; only the progress count and callback share the mutex.
  std::vector<LocalFit> fits(indices.size());
  std::mutex reporting;
  int done = 0;
  std::vector<std::exception_ptr> failures(indices.size());
  // next++ hands out each index once. A worker stops when it draws an index past the end, and
  // those extra increments are harmless.
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // The function is built on the worker's first job, so a worker that draws no job never calls
    // the factory. If the factory throws, the failure is recorded at that index and the next job
    // tries the factory again.
    std::unique_ptr<ResidualFunction> function;
    for (std::size_t i = next++; i < indices.size(); i = next++) {
      try {
        if (!function) function = factory();
        // The start point is picked through indices[i], but the fit is stored at i, so the output
        // follows the order of `indices`.
        fits[i] = solveFrom(*function, parameters, points[static_cast<std::size_t>(indices[i])], options);
      } catch (...) {
        failures[i] = std::current_exception();
      }
      // Progress is reported for failed starts too. Incrementing under the lock makes the calls
      // count 1, 2, ... up to the total, one at a time.
      if (progress) {
        std::lock_guard lock(reporting);
        progress(++done, static_cast<int>(indices.size()));
      }
    }
  };
  std::vector<std::jthread> pool;
  const int n = threadCount(threads, indices.size());
  // The calling thread is one of the n workers, so only n - 1 threads are started.
  for (int t = 1; t < n; ++t) pool.emplace_back(worker);
  worker();
  // Destroying the jthreads joins every worker before fits and failures are read.
  pool.clear();
  // The first failure by start index is rethrown, not the first in time, so the same exception
  // appears for any thread count. Any later failures are dropped.
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return fits;
}

std::vector<Optimum> distinctOptima(const std::vector<LocalFit>& fits, const std::vector<Parameter>& parameters) {
  // Fit indices are ordered by sum of squares. The sort is stable, so equal sums keep start order.
  std::vector<std::size_t> order(fits.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return fits[a].sumOfSquares < fits[b].sumOfSquares; });
  std::vector<Optimum> optima;
  for (std::size_t i : order) {
    if (!std::isfinite(fits[i].sumOfSquares)) continue;
    // Two fits match when every parameter differs by at most 1e-4 on its 0..1 scale: with range
    // 0..10, values 3.0000 and 3.0008 differ by 8e-5 and match.
    auto same = [&](const Optimum& o) {
      for (std::size_t d = 0; d < parameters.size(); ++d)
        if (std::abs(scaled(parameters[d], fits[i].values[d]) - scaled(parameters[d], o.fit.values[d])) > 1e-4)
          return false;
      return true;
    };
    // Each fit is compared with the representative of each optimum, which is its best fit because
    // fits arrive in ascending order. The first matching optimum takes it.
    auto it = std::find_if(optima.begin(), optima.end(), same);
    if (it == optima.end()) optima.push_back({fits[i], {}}), it = optima.end() - 1;
    // Starts are numbered from 1: fit index i is start i + 1.
    it->starts.push_back(static_cast<int>(i) + 1);
  }
  // Starts were appended in order of sum of squares, so they are re-sorted here into start order.
  for (Optimum& o : optima) std::sort(o.starts.begin(), o.starts.end());
  return optima;
}

MultiStartResult multiStart(const FunctionFactory& factory, const std::vector<Parameter>& parameters,
                            const MultiStartOptions& options, const Progress& progress) {
  // Indices cover every point, 0 .. points.size() - 1, so the default solver solves all starts.
  auto points = startPoints(parameters, options.starts, options.seed);
  std::vector<int> indices(points.size());
  std::iota(indices.begin(), indices.end(), 0);
  MultiStartResult result;
  // A custom solver receives neither the index list nor the progress callback.
  result.fits = options.solver
                    ? options.solver(factory, parameters, points, options.solve, options.threads)
                    : solveStarts(factory, parameters, points, indices, options.solve, options.threads, progress);
  // Evaluations are summed over every fit, including fits that did not end up in the optima.
  for (const LocalFit& f : result.fits) result.evaluations += f.evaluations;
  result.optima = distinctOptima(result.fits, parameters);
  return result;
}

}  // namespace plumex::fit
