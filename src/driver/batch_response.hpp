// sourceResponse for many points at once: every node of the distribution grid,
// or all observation points, at one time. The kernel's factor tables serve all
// points of one elapsed time (kernel/node_accumulation.hpp), and the history's
// steps are superposed per point exactly as sourceResponse does it (term + sum,
// step by step in input order), so each value equals sourceResponse's to the
// last bit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/unit_response_cache.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/node_accumulation.hpp"
#include "kernel/problem_data.hpp"

namespace plumex {

struct RunJob;

// Storage reused from one evaluation to the next: the kernel's tables, one
// step's unit responses and, while a caller has it open, the unit responses
// of the elapsed times met so far (see UnitResponseCache).
struct ResponseWorkspace {
  kernel::UnitSolutionWorkspace unit;
  std::vector<double> unitResponse;
  UnitResponseCache kept;
};

// What one open cache may hold: wells' responses are small, a grid's are not.
inline constexpr std::size_t KEPT_POINT_RESPONSES_BYTES = std::size_t{16} << 20;
inline constexpr std::size_t KEPT_GRID_RESPONSES_BYTES = std::size_t{64} << 20;

// The number of threads the runs use: the environment variable PLUMEX_THREADS
// when it holds a whole number from 1 to 256 (meant for tests and benchmarks),
// otherwise the number of processors.
int evaluationThreads();

// Whether the batch evaluation can stand in for sourceResponse point by point:
// it needs a supported NGAUSS. With any other NGAUSS the runs evaluate point by
// point, so that the run stops at exactly the point where the rule is first built.
bool batchEvaluationPossible(const RunJob& job);

// sourceResponse(X(i), Y(j), Z(k), t) at every grid node, stored at
// i + NX*j + NX*NY*k (0-based). `rule` is as for sourceResponse: in plumex1 the
// rule the run built for t, otherwise working storage. `threads` threads share
// the work.
void sourceResponseOnGrid(const RunJob& job, kernel::GaussRule& rule, const kernel::TableAxes& grid, double t,
                          int threads, ResponseWorkspace& workspace, std::span<double> concentration);

// sourceResponse at each point of the set at time t, on the calling thread.
void sourceResponseAtPoints(const RunJob& job, kernel::GaussRule& rule, const kernel::PointSet& points, double t,
                            ResponseWorkspace& workspace, std::span<double> concentration);

// The output time of number k (k = 1 .. NOUT): (k - 1) DELt + tMIN, afresh from k.
double outputTime(const ProblemData& problem, std::int32_t k);

// The observation points 1 .. NOBS as a point set.
kernel::PointSet observationPoints(const ProblemData& problem);

// One thread's storage for output times: its rule and its workspace (on
// cache lines of its own).
struct alignas(64) PointsWorkspace {
  kernel::GaussRule rule;
  ResponseWorkspace response;
};

// The concentrations at the observation points for the output times
// k = first .. first + count - 1: c(j) of time first + b goes to
// values[b * NOBS + j - 1]. One thread per workspace, taking turns at the
// times; in plumex1 each builds the rule of its time as the run would.
void concentrationsAtOutputTimes(const RunJob& job, const kernel::PointSet& points, std::int32_t first,
                                 std::int32_t count, std::vector<PointsWorkspace>& workspaces,
                                 std::span<double> values);

}  // namespace plumex
