// The listing's first section: header, title and every input value up to the
// source patch, each value in columns 49 to 60 (integers 49 to 52).
#pragma once

#include "driver/program.hpp"
#include "kernel/problem_data.hpp"
#include "records/text_output.hpp"

namespace plumex {

// Writes the header, the title, the transport parameters, the aquifer thickness,
// the solute properties, the solution parameters and the patch dimensions.
void writeInputEcho(records::TextOutput& listing, const ProblemData& problem, const Program& program);

}  // namespace plumex
