// A small Latin hypercube for the start points of a multi-start fit: n points
// in the unit cube of `dimensions` dimensions, one in each of the n strata of
// every axis, at a random place in its stratum.
//
// Deterministic on every platform: the stream is std::mt19937_64 (fully
// specified by the standard) seeded with `seed`, and the conversions to [0, 1)
// and to a shuffle position are done here rather than by the library's
// distributions, whose algorithms are left to each implementation.
#pragma once

#include <cstdint>
#include <vector>

namespace plumex::fit {

/// points[i][d] in [0, 1): point i, axis d.
std::vector<std::vector<double>> latinHypercube(int n, int dimensions, std::uint64_t seed);

}  // namespace plumex::fit
