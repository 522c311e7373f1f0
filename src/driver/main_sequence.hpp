#pragma once

#include "driver/program.hpp"

namespace plumex {

// Runs one job from the banner to the stop; returns the process exit status.
int runProgram(const Program& program);

}  // namespace plumex
