// Multi-start: the least-squares problem solved from several start points in
// parallel, and the distinct optima they reach, the best first.
//
// Start 1 is the initial values; the others are a Latin hypercube within the
// bounds (evenly in log for a `log` value). The result depends only on the
// start points, never on the number of threads: each start is solved on its
// own, and the starts are gathered in their order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fit/least_squares.hpp"

namespace plumex::fit {

/// Makes one residual function per thread.
using FunctionFactory = std::function<std::unique_ptr<ResidualFunction>()>;

/// Solves every start point and returns the fits in start order (the default
/// solves them all here; mpi_starts.hpp shares them over the MPI session's ranks).
using StartSolver =
    std::function<std::vector<LocalFit>(const FunctionFactory&, const std::vector<Parameter>&,
                                        const std::vector<std::vector<double>>&, const SolveOptions&, int threads)>;

struct MultiStartOptions {
  int starts = 10;
  std::uint64_t seed = 1;
  int threads = 0;  // 0: one per processor
  SolveOptions solve;
  StartSolver solver;  // empty: every start in this process
};

/// Called after each start this process solves, with the number done so far
/// and the number it solves; calls are serialised.
using Progress = std::function<void(int done, int total)>;

/// A distinct optimum: the best fit that reached it and the starts (from 1)
/// that did.
struct Optimum {
  LocalFit fit;
  std::vector<int> starts;
};

struct MultiStartResult {
  std::vector<LocalFit> fits;   // per start, in start order
  std::vector<Optimum> optima;  // distinct, best (least sum of squares) first
  long evaluations = 0;         // over all starts
};

/// The start points: the initial values, then starts - 1 points of a Latin
/// hypercube seeded with `seed`.
std::vector<std::vector<double>> startPoints(const std::vector<Parameter>& parameters, int starts, std::uint64_t seed);

/// Solves from the starts with index in `indices` (from 0) on `threads` threads;
/// out[i] for indices[i].
std::vector<LocalFit> solveStarts(const FunctionFactory& factory, const std::vector<Parameter>& parameters,
                                  const std::vector<std::vector<double>>& points, const std::vector<int>& indices,
                                  const SolveOptions& options, int threads, const Progress& progress = {});

/// Groups fits whose values agree to 1e-4 of each value's range (of its log
/// range for a `log` value); best first, ties in start order. Starts without
/// a solution are left out.
std::vector<Optimum> distinctOptima(const std::vector<LocalFit>& fits, const std::vector<Parameter>& parameters);

MultiStartResult multiStart(const FunctionFactory& factory, const std::vector<Parameter>& parameters,
                            const MultiStartOptions& options, const Progress& progress = {});

}  // namespace plumex::fit
