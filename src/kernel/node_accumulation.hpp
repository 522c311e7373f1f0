// Node accumulation: the unit point solution at many points at once, from the
// factor tables of kernel/factor_tables.hpp.
//
// For every point the quadrature sum is formed exactly as the plain kernel
// forms it, SUM = SUM + W(i)*((FY*FX)*FZ) for i in rule order, then the factor
// after the integral, the decaying source's overflow guard, the source-plane
// rule and the t <= 0 rule, so that each value equals unitPointSolution at that
// point bit for bit. Only the factors are shared between points.
//
// A grid is evaluated row by row: a row is the nodes of one (y, z) pair, x
// fastest, which are contiguous in the node store and in each table row, so the
// innermost loop runs over contiguous arrays with no branch and the compiler
// vectorises it. Work may be split among threads; every thread writes its own
// rule points or rows, so the values do not depend on the number of threads.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/factor_tables.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/problem_data.hpp"
#include "kernel/unit_point_solution.hpp"

namespace plumex::kernel {

namespace detail {
using PartCall = void (*)(void* body, int part, int parts);
// Runs call(body, part, parts) for every part, part 0 on the calling thread and
// the others on helper threads that are started once and then kept waiting
// for work, so a parallel step costs a wake-up rather than a thread start.
void runParts(int parts, PartCall call, void* body);
}  // namespace detail

// Runs body(part, parts) for part = 0 .. parts-1, part 0 on the calling thread
// and each other part on a thread of its own, and returns when all are done.
// An exception thrown by any part is thrown again here. A call made from
// inside a part runs all its parts on that thread.
template <class Body>
void forEachPart(int parts, Body&& body) {
  if (parts <= 1) {
    body(0, 1);
    return;
  }
  using Plain = std::remove_reference_t<Body>;
  detail::runParts(
      parts, [](void* b, int part, int n) { (*static_cast<Plain*>(b))(part, n); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

// The contiguous share [first, last) of `count` items that falls to `part`.
std::pair<std::size_t, std::size_t> partRange(std::size_t count, int part, int parts) noexcept;

// The vector widths the node loops are built for. The loops do the same
// operations in the same order for each node whatever the width (no sum runs
// across nodes, no contraction into fused multiply-adds), so every width gives
// the same doubles; the widest the processor has is used, unless a test or a
// benchmark asks for another.
enum class VectorWidth { baseline, avx2, avx512 };
// The widths this processor runs, baseline (SSE2) first.
std::vector<VectorWidth> availableVectorWidths();
// The width the loops use from now on, in every thread; std::invalid_argument
// for one the processor does not have.
void useVectorWidth(VectorWidth width);
VectorWidth vectorWidth() noexcept;
const char* vectorWidthName(VectorWidth width) noexcept;  // "baseline", "avx2", "avx512"

// Quadrature sums of the grid rows [firstRow, lastRow): row r holds the nodes of
// y index r % ny and z index r / ny, and its sums go to sums[r*nx .. r*nx + nx).
// Ends after any row when `stop` asks for it (see StopRequest).
void accumulateRows(const FactorTables& tables, const GaussRule& rule, std::size_t firstRow, std::size_t lastRow,
                    double* sums, StopRequest stop = nullptr) noexcept;

// Points given by their indices into the tables' axes.
struct PointIndex {
  std::size_t ix = 0, iy = 0, iz = 0;
};

// A set of points (observation points): the distinct values of each coordinate,
// which the tables are built for, and each point's index into them.
struct PointSet {
  std::vector<double> x, y, z;
  std::vector<PointIndex> index;
  TableAxes axes() const { return {x, y, z}; }
};

// Coordinates that are equal to the last bit share one table entry.
PointSet makePointSet(std::span<const double> x, std::span<const double> y, std::span<const double> z);
// The same into `set`, whose storage is reused (nothing is allocated when it
// already held as many points).
void makePointSet(std::span<const double> x, std::span<const double> y, std::span<const double> z, PointSet& set);

// Quadrature sums of the points, one per index.
void accumulatePoints(const FactorTables& tables, const GaussRule& rule, std::span<const PointIndex> points,
                      double* sums) noexcept;

// Storage reused from one evaluation to the next, and the stop request that
// the evaluations made with it look at (see StopRequest; null for none).
struct UnitSolutionWorkspace {
  FactorTables tables;
  std::vector<double> finalFactors;  // per x value
  std::vector<double> scratch;       // one row, for the overflow guard
  StopRequest stop = nullptr;
};

// unitPointSolution(X(i), Y(j), Z(k), t) for every node of a grid, stored at
// u[i + nx*j + nx*ny*k] (0-based: x fastest, then y, then z). `rule` follows the
// kernel's convention: the caller's rule for t in the SharedRule variant,
// working storage otherwise. The rule is built on the calling thread, before
// any other thread starts, and only when some node needs the integral, just as
// the plain kernel would build it (an unsupported NGAUSS throws GaussRuleStop
// from there). `threads` threads share the work.
void unitSolutionOnGrid(const ProblemData& problem, const DerivedCoefficients& coefficients, KernelVariant variant,
                        GaussRule& rule, const TableAxes& grid, double t, int threads, UnitSolutionWorkspace& workspace,
                        std::span<double> u);

// unitPointSolution at each point of the set at time t, u[p] for point p, on
// the calling thread alone.
void unitSolutionAtPoints(const ProblemData& problem, const DerivedCoefficients& coefficients, KernelVariant variant,
                          GaussRule& rule, const PointSet& points, double t, UnitSolutionWorkspace& workspace,
                          std::span<double> u);

}  // namespace plumex::kernel
