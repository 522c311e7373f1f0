// Counter-based random numbers: every number is a pure function of the run's
// seed and where it is used (realisation, parameter, purpose), so realisation
// i has the same values on any thread or MPI rank, in any order of evaluation.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace plumex::mc {

/// What a number is drawn for; part of the counter, so that the streams never
/// overlap.
enum class Purpose : std::uint64_t { value = 1, strata = 2, scores = 3 };

/// A stable 64-bit identity of a parameter's name (FNV-1a), so that a
/// parameter keeps its numbers when others are added or reordered.
std::uint64_t parameterId(std::string_view name) noexcept;

/// A uniform number in (0, 1), never 0 or 1: (k + 0.5) / 2^53 for a 53-bit k
/// taken from Philox-4x64 with key (seed) and counter (index, parameter, purpose).
double uniform01(std::uint64_t seed, std::uint64_t index, std::uint64_t parameter, Purpose purpose) noexcept;

/// A permutation of 0 .. n-1 (Fisher-Yates), a pure function of
/// (seed, parameter, purpose).
std::vector<std::uint32_t> permutation(std::uint64_t seed, std::uint64_t parameter, Purpose purpose, std::uint32_t n);

}  // namespace plumex::mc
