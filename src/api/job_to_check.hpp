// What a JobToCheck holds: the records a program holds once its checks and its
// source stage have passed, for the estimates (api/accuracy.cpp) and their
// cheaper comparison values (api/alternative_values.hpp).
#pragma once

#include <cstdint>

#include "driver/program.hpp"
#include "driver/source_history.hpp"
#include "kernel/unit_point_solution.hpp"
#include "plumex/accuracy.hpp"

namespace plumex {

// NOUT is 0 without wells; the grid is empty without distribution times.
struct JobToCheck::Impl {
  Program program = PLUMEX1;
  ProblemData problem;
  SourceHistory history;
  kernel::DerivedCoefficients coefficients;
  std::int32_t NOUT = 0;
  GridAxes grid;
};

using CheckedJob = JobToCheck::Impl;

}  // namespace plumex
