// Job: a job in memory, the program kind and every value of its input file.
#pragma once

#include "plumex/problem_data.hpp"

namespace plumex {

/// A job as the programs see it: which program (1 constant source, 2 decaying
/// source, 3 constructed histogram, 4 specified histogram) and every value of
/// its input file, in the job's own units.
struct Job {
  int program = 1;
  ProblemData values;
};

}  // namespace plumex
