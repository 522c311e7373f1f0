// The values the check compares a job's own values with: the same
// concentrations with another rule size and other series lengths.
//
// They are computed the way the programs' fast evaluation computes theirs
// (factor tables per elapsed time, the sum over the rule, the superposition over
// the source steps), with two differences that make them cheaper and change
// nothing at the size of an estimate:
//   - the series' exponentials q(n) = exp(-(n pi/L)^2 DISPZ s) come by
//     recurrence, q(n+1) = q(n) r(n) and r(n+1) = r(n) exp(-2 (pi/L)^2 DISPZ s),
//     two products per term instead of an exponential (relative error about n
//     units in the last place), and the series of a rule point ends at the
//     first term whose exponent exceeds 50: the programs' terms beyond it are 0;
//   - the series of several lengths for one rule come from one pass over the
//     terms, each length's sum taken on the way.
// The x and y factors, the rule and everything after the sum are the kernel's own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "api/job_to_check.hpp"
#include "kernel/factor_tables.hpp"
#include "kernel/gauss_legendre.hpp"
#include "kernel/node_accumulation.hpp"

namespace plumex {

// One rule size with one or more series lengths, in increasing order (a length
// of 0 is the patch's span alone).
struct AlternativeSet {
  std::int32_t NGAUSS = 0;
  std::vector<std::int32_t> NTERMS;
};

// Storage reused from one evaluation to the next.
struct AlternativeWorkspace {
  kernel::GaussRule rule;
  kernel::FactorTables tables;
  std::vector<std::vector<double>> FZ;    // per series length, laid out like tables.FZ
  std::vector<double> seriesSums;         // per rule point and z value
  std::vector<double> coefficients;       // one block of terms: (sin difference / n) cos(n z pi/L)
  std::vector<std::size_t> order;         // rule points by increasing a = (pi/L)^2 DISPZ s
  std::vector<double> rate;               // in that order: a,
  std::vector<std::int64_t> lastTerm;     // the last term with n^2 a <= 50,
  std::vector<double> q, r, g;            // and the recurrence
  std::vector<double> finalFactors;       // per x value
  std::vector<std::vector<double>> unit;  // per series length: unit responses
  std::vector<double> folded;             // the decaying source's overflow guard
};

// The concentration at every node of `grid` at time t, one array per series
// length of `set`: values[j][i + nx*j' + nx*ny*k]. `threads` share the work.
void alternativeGridValues(const CheckedJob& job, const AlternativeSet& set, const kernel::TableAxes& grid, double t,
                           int threads, AlternativeWorkspace& ws, std::vector<std::vector<double>>& values);

// The same at the observation points for the output times first .. first +
// count - 1: the value of point p at time first + b goes to
// values[j][b * points + p]. One thread per workspace.
void alternativeValuesAtOutputTimes(const CheckedJob& job, const AlternativeSet& set, const kernel::PointSet& points,
                                    std::int32_t first, std::int32_t count, std::vector<AlternativeWorkspace>& ws,
                                    std::vector<std::vector<double>>& values);

}  // namespace plumex
