// Program: what makes plumex1 .. plumex4 differ: the name, the source stage and
// the kernel variant. Everything else is one code base.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/unit_point_solution.hpp"
#include "plumex/limits.hpp"

namespace plumex {

enum class SourceKind {
  Constant,            // plumex1: CO
  Decaying,            // plumex2: CO, SRCDECAY
  ConstructedHistory,  // plumex3: points, histogram at midpoints
  SpecifiedHistory,    // plumex4: interval starts
};

struct Program {
  int number;             // 1 .. 4
  std::string_view name;  // "Plumex1" .. "Plumex4"
  SourceKind source;
  kernel::KernelVariant kernel;
  std::int32_t MAXHIST;  // history capacity (0 where there is none)
};

// The count limits (MAXOBS, MAXTIMES, MAXNX, MAXNY, MAXNZ) are the public ones
// of plumex/limits.hpp.
inline constexpr Program PLUMEX1{1, "Plumex1", SourceKind::Constant, kernel::KernelVariant::SharedRule, maxHistory(1)};
inline constexpr Program PLUMEX2{2, "Plumex2", SourceKind::Decaying, kernel::KernelVariant::DecayingSource,
                                 maxHistory(2)};
inline constexpr Program PLUMEX3{3, "Plumex3", SourceKind::ConstructedHistory, kernel::KernelVariant::Standard,
                                 maxHistory(3)};
inline constexpr Program PLUMEX4{4, "Plumex4", SourceKind::SpecifiedHistory, kernel::KernelVariant::Standard,
                                 maxHistory(4)};

// PLUMEX1 .. PLUMEX4 by number; std::invalid_argument ("program must be 1, 2,
// 3 or 4, not 7") for any other.
const Program& programNumbered(int number);

}  // namespace plumex
