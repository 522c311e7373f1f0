// Factor tables: the unit point solution's integrand, split by coordinate.
//
// For one Gauss rule (one elapsed time) every point of a run uses the same
// quadrature points tau(i), s(i) = tau(i)^4. Each factor of the integrand
// depends on one coordinate only:
//   FX(i, x)  exp(-E) / tau^3, cut off at E > 50    (x factor)
//   FY(i, y)  erfc difference, or the centre-line form (y factor)
//   FZ(i, z)  Z2 - Z1 (+ (2L/pi) SZ for a partial patch) (z factor)
// so they are computed once per rule point and coordinate value instead of once
// per point. Every entry comes from the same helpers as the plain kernel
// (kernel/unit_point_factors.hpp), in the same order of operations, so a sum
// built from the tables equals the plain kernel's to the last bit.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "kernel/gauss_legendre.hpp"
#include "kernel/problem_data.hpp"
#include "kernel/unit_point_solution.hpp"

namespace plumex::kernel {

// A request to end an evaluation early, so that a run stops promptly however
// large its job: when it points at a nonzero value (the signal of
// records::requestInterrupt), the long loops stop at the end of their current
// block of work (a block of series terms, a row of nodes) and leave values
// that mean nothing. Whoever passes one looks at it again after the call and
// discards what was computed. Null: never stop early. Costs one relaxed
// atomic load per block.
using StopRequest = const std::atomic<int>*;

inline bool stopRequested(StopRequest stop) noexcept {
  return stop != nullptr && stop->load(std::memory_order_relaxed) != 0;
}

// The coordinate values that the tables cover, each axis in its own order.
struct TableAxes {
  std::span<const double> x, y, z;
};

// The three factors for `points` rule points; the entry of rule point i and
// coordinate index j sits at [i * (axis length) + j], so the values of one
// rule point lie side by side.
struct FactorTables {
  int points = 0;
  std::size_t nx = 0, ny = 0, nz = 0;
  std::vector<double> FX, FY, FZ;

  // The y factors' erfc arguments are r (y - h) and r (h + y), one r per rule
  // point: on a regular axis many of them share their magnitude. Each distinct
  // magnitude |y - h|, |h + y| (h on the centre line) is held once, with each
  // y value's index into them and its signed differences, so that each rule
  // point takes one erfc per distinct magnitude (shapeFactorTables forms them).
  std::vector<double> yMagnitudes;
  std::vector<std::size_t> yMinus, yPlus;  // per y value: index of |y - h| (h on the centre line), of |h + y|
  std::vector<double> yBelow, yAbove;      // per y value: y - h (h on the centre line), h + y
  std::vector<unsigned char> yCentre;      // per y value: on the centre line
  std::vector<std::pair<double, std::size_t>> ySorting;  // working storage

  const double* xRow(int i) const { return FX.data() + static_cast<std::size_t>(i) * nx; }
  const double* yRow(int i) const { return FY.data() + static_cast<std::size_t>(i) * ny; }
  const double* zRow(int i) const { return FZ.data() + static_cast<std::size_t>(i) * nz; }
};

// The number of rule points the kernel sums over: NGAUSS, kept to the rule's size.
int rulePoints(const ProblemData& problem) noexcept;

// Sizes the tables for the job's rule over `axes` and forms the y factors'
// distinct erfc magnitudes. Storage is kept between calls, so the tables grow
// to the largest axes and no further.
void shapeFactorTables(FactorTables& tables, const ProblemData& problem, const TableAxes& axes);

// Fills the entries of the rule points i = part, part + parts, part + 2 parts, ...
// (so that `parts` threads may share the work, each writing its own rows).
// `rule` holds the rule for this elapsed time, built as the kernel builds it.
// The vertical series ends early when `stop` asks for it (see StopRequest).
void fillFactorTables(const ProblemData& problem, const DerivedCoefficients& coefficients, KernelVariant variant,
                      const GaussRule& rule, const TableAxes& axes, int part, int parts, FactorTables& tables,
                      StopRequest stop = nullptr);

// The decaying source's overflow guard: replaces FX by exp(-(E + folded)) / tau^3,
// still cut off by E alone (folded = SRCDECAY t).
void fillFoldedXFactors(const ProblemData& problem, const DerivedCoefficients& coefficients, KernelVariant variant,
                        const GaussRule& rule, std::span<const double> x, double folded, FactorTables& tables) noexcept;

}  // namespace plumex::kernel
