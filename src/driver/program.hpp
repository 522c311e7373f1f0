// Program: what makes plumex1 .. plumex4 differ: the name, the source stage and
// the kernel variant. Everything else is one code base.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/unit_point_solution.hpp"

namespace plumex {

enum class SourceKind {
  Constant,            // plumex1: CO
  Decaying,            // plumex2: CO, SRCDECAY
  ConstructedHistory,  // plumex3: points, histogram at midpoints
  SpecifiedHistory,    // plumex4: interval starts
};

struct Program {
  int number;                  // 1 .. 4
  std::string_view name;       // "Plumex1" .. "Plumex4"
  SourceKind source;
  kernel::KernelVariant kernel;
  std::int32_t MAXHIST;        // history capacity (0 where there is none)
};

constexpr std::int32_t MAXOBS = 10;
constexpr std::int32_t MAXTIMES = 10;
constexpr std::int32_t MAXNX = 251;
constexpr std::int32_t MAXNY = 251;
constexpr std::int32_t MAXNZ = 80;

inline constexpr Program PLUMEX1{1, "Plumex1", SourceKind::Constant, kernel::KernelVariant::SharedRule, 0};
inline constexpr Program PLUMEX2{2, "Plumex2", SourceKind::Decaying, kernel::KernelVariant::DecayingSource, 0};
inline constexpr Program PLUMEX3{3, "Plumex3", SourceKind::ConstructedHistory, kernel::KernelVariant::Standard, 100};
inline constexpr Program PLUMEX4{4, "Plumex4", SourceKind::SpecifiedHistory, kernel::KernelVariant::Standard, 500};

}  // namespace plumex
