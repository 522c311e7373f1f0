#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "driver/program.hpp"
#include "kernel/problem_data.hpp"

namespace plumex::records {
class TextOutput;
}

namespace plumex {

struct JobFiles;
struct SourceHistory;
struct DistributionGrid;

// Runs one job from the banner to the stop; returns the process exit status.
int runProgram(const Program& program);

// A job as it stands after its checks, its listing and the set-up of its output
// files, just before the runs.
struct PreparedJob {
  const ProblemData& problem;
  const SourceHistory& history;
  std::int32_t NOUT;             // output times of the breakthrough curves (0: none)
  const DistributionGrid& grid;  // empty without distribution times
};

// Runs the job of `files` (an in-memory file set, see JobFiles::inMemory) as the
// program does, with the job answer taken as given: the console receives the
// same bytes as the program's console. The runs
// are made only when `runsWanted` accepts the prepared job; otherwise the job
// stops silently there. Returns the exit status.
int runJobInMemory(const Program& program, JobFiles& files, records::TextOutput& console,
                   const std::function<bool(const PreparedJob&)>& runsWanted);

class RunValues;

// Steps 5 to 19 of a run, for the job whose files are `stem` followed by .INP,
// .LST, ...: every run ends in a stop (records::RunStop, or a
// kernel::GaussRuleStop for an unsupported rule), the files closed by then.
// `values`, when given, receives the run's doubles as they are written.
// `read`, when given, is what readInputFile reads from STEM.INP (the caller
// has read its bytes already): the input is then opened but not read again.
[[noreturn]] void runJobFiles(const Program& program, const std::string& stem, records::TextOutput& console,
                              RunValues* values = nullptr, const ProblemData* read = nullptr);

}  // namespace plumex
