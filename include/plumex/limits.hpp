// The programs' limits: the capacities of plumex1 .. plumex4, stated once.
//
// The programs refuse a job beyond them (their checks, their input files);
// TOML jobs, which become input files, refuse it in their own words. The
// library's evaluation has none of the count limits: any number of wells,
// times and nodes, bounded by memory only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace plumex {

/// Observation wells (NOBS) a program holds.
inline constexpr std::int32_t MAXOBS = 10;

/// Distribution times (NTIMES) a program holds: an input file's times beyond
/// these are not read.
inline constexpr std::int32_t MAXTIMES = 10;

/// Grid nodes along x, y and z a program holds (251 x 251 x 80).
inline constexpr std::int32_t MAXNX = 251;
inline constexpr std::int32_t MAXNY = 251;
inline constexpr std::int32_t MAXNZ = 80;

/// History points a program holds: plumex3's measured points and plumex4's
/// steps. plumex1 and plumex2 have no history.
inline constexpr std::int32_t MAXPOINTS = 100;
inline constexpr std::int32_t MAXSTEPS = 500;

/// The history capacity of program `program` (1 .. 4): 0, 0, MAXPOINTS, MAXSTEPS;
/// 0 for any other number.
constexpr std::int32_t maxHistory(int program) noexcept {
  return program == 3 ? MAXPOINTS : program == 4 ? MAXSTEPS : 0;
}

/// The title: one record of this many bytes (a character beyond ASCII takes
/// two to four of them in UTF-8).
inline constexpr std::size_t TITLEWIDTH = 80;

/// The Gauss-Legendre rule sizes (NGAUSS) the programs have, in increasing
/// order; any other NGAUSS stops a program at its first integral.
inline constexpr std::array<std::int32_t, 9> GAUSSSIZES = {4, 5, 6, 10, 15, 20, 60, 104, 256};
inline constexpr std::int32_t MAXGAUSS = GAUSSSIZES.back();

/// Whether N is one of GAUSSSIZES.
constexpr bool isGaussSize(std::int64_t N) noexcept {
  for (std::int32_t size : GAUSSSIZES) {
    if (size == N) return true;
  }
  return false;
}

/// GAUSSSIZES as a text: "4, 5, 6, 10, 15, 20, 60, 104 or 256", with `last`
/// (" or ", ", ") before the last size.
inline std::string gaussSizesText(const char* last = " or ") {
  std::string text;
  for (std::size_t i = 0; i < GAUSSSIZES.size(); ++i) {
    if (i > 0) text += i + 1 == GAUSSSIZES.size() ? last : ", ";
    text += std::to_string(GAUSSSIZES[i]);
  }
  return text;
}

}  // namespace plumex
