#pragma once

#include <string>

#include "driver/program.hpp"

namespace plumex::records { class TextOutput; }

namespace plumex {

// Runs one job from the banner to the stop; returns the process exit status.
int runProgram(const Program& program);

// Steps 5 to 19 of a run, for the job whose files are `stem` followed by .INP,
// .LST, ...: every run ends in a stop (records::RunStop, or a
// kernel::GaussRuleStop for an unsupported rule), the files closed by then.
[[noreturn]] void runJobFiles(const Program& program, const std::string& stem, records::TextOutput& console);

}  // namespace plumex
