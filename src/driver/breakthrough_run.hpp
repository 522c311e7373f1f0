// The breakthrough-curve run: concentrations at the observation points at
// equally spaced output times, written to JOBID.OBS.
#pragma once

#include <cstdint>

#include "kernel/problem_data.hpp"

namespace plumex {

namespace records {
class TextOutput;
}
struct RunJob;

// Set-up (after validateObservations): the number of output times NOUT, counted
// in extended precision; a count beyond 32 bits stops the run.
std::int32_t countOutputTimes(const ProblemData& problem);

void runBreakthroughCurves(const RunJob& job, std::int32_t NOUT, records::TextOutput& console,
                           records::TextOutput& obs);

}  // namespace plumex
