// The job's input file read into ProblemData, in file order: the title, the
// aquifer and solution values, the patch, the program's source block, the
// observation points and the distribution times and grid.
#pragma once

#include <cstdint>

#include "driver/program.hpp"
#include "kernel/problem_data.hpp"
#include "records/text_input.hpp"

namespace plumex {

// Reads the whole input; nothing is validated here. A value that cannot be read
// as its item, or an early end of the file, ends the run with the input/output
// error report. Lists grow only as their entries are actually read. Of the
// distribution times at most `timesKept` are kept (the programs keep MAXTIMES;
// the count check refuses more), the rest are read and passed over.
ProblemData readInputFile(records::TextInput& in, const Program& program, std::int32_t timesKept = MAXTIMES);

}  // namespace plumex
