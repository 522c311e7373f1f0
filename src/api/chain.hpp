// A decay chain as independent single-species problems (Sun and Clement, 1999).
//
// With one retardation for every species, the chain's equations
//   dc_i/dt = L c_i - k_i c_i + y_i k_p c_p        (p the parent of i)
// share the transport operator L. Writing c_i = sum_j A_ij w_j over i and its
// ancestors j, where each w_j solves dw_j/dt = L w_j - k_j w_j, matching terms
// gives A_ii = 1 and, for an ancestor j of i,
//   A_ij = y_i k_p A_pj / (k_i - k_j),
// and the source levels of the w_j follow from those of the species,
//   g_i = f_i - sum_{j ancestor of i} A_ij g_j,
// level by level (the problems are linear). Species of the same rate share
// their w: c_i = sum over distinct rates r of (sum_{j of rate r} A_ij g_j) U_r,
// U_r the unit response at rate r. docs/model.md sets it out.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "plumex/site.hpp"

namespace plumex::detail {

struct Chain {
  std::vector<std::size_t> order;           // the species, every parent before its children
  std::vector<double> rates;                // the distinct decay rates, in order of first appearance
  std::vector<std::size_t> rateOf;          // species -> index into rates
  std::vector<std::vector<double>> weight;  // A[i][j]; 0 unless j is i or an ancestor of i
};

// The chain of `species` (one species with rate `defaultDecay` when empty).
// Throws JobError (check "species") for a name that is empty or repeated, a
// parent that is not a species, parents that come back to a species, a rate or
// yield that is negative or not finite, retardations that differ, and a
// species that has the rate of one of its ancestors.
Chain makeChain(std::span<const Species> species, double defaultDecay, double defaultRetardation);

// The weights per rate of one level: into[i * rates + r] = sum over species j of
// rate r of A_ij g_j, where g are the transformed levels of `levels` (one per
// species). Each weight is formed from its first product, so that one species
// alone gets its level exactly.
void rateWeights(const Chain& chain, std::span<const double> levels, std::span<double> into);

}  // namespace plumex::detail
