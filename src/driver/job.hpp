// RunJob: the read-only records of one run that the evaluation stages share.
#pragma once

#include "driver/program.hpp"
#include "driver/source_history.hpp"
#include "kernel/problem_data.hpp"
#include "kernel/unit_point_solution.hpp"

namespace plumex {

class RunValues;

struct RunJob {
  const Program& program;
  const ProblemData& problem;
  const SourceHistory& history;
  const kernel::DerivedCoefficients& coefficients;
  RunValues* values = nullptr;  // receives the run's doubles, when set
};

}  // namespace plumex
