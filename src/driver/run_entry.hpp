// A run without a prompt: the job's stem is given, the console goes to a
// caller's sink, and the way the run ended is returned instead of shown. The
// files are the same, byte for byte, as the program writes for that job.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "driver/program.hpp"
#include "kernel/problem_data.hpp"

namespace plumex {

class RunValues;

enum class RunEnd {
  Finished,     // every step done
  Refused,      // a check of the job stopped it, with a message (the programs' status 0)
  IoFailure,    // the input/output error report (the programs' status 4)
  Interrupted,  // SIGINT or SIGTERM (records::requestInterrupt): status 128 + signal
};

struct RunOutcome {
  RunEnd end = RunEnd::Finished;
  int programStatus = 0;  // the status the program would exit with
  // The programs' message: the check's one line, the rule's message, or the
  // error report (two lines are separated by CR LF); empty when finished.
  std::string message;
  // For a refusal, the value the check is about ("RETARD"; "NGAUSS" for a rule
  // size the kernel does not have).
  std::string check;
  // An input/output failure in reading the job's input file (a value that is
  // no number, a file that ends too soon), not in writing.
  bool inputUnreadable = false;
};

// Runs `program` on the job `stem` (a path without extension: STEM.INP is
// read, STEM.LST and the rest written). `console` receives what the program
// would show on its console from step 5 on (the progress records, in chunks at
// least every 0.1 s while they come); it may be empty. Signal handling is the
// caller's: an interruption it requests stops the run at its next safe point.
// `values`, when given, receives the run's doubles as they are written (see
// driver/run_values.hpp). `read`, when given, is what the program reads from
// STEM.INP, read by the caller from the same bytes (readInputFile): the run
// takes it instead of reading the input again.
RunOutcome runWithoutPrompt(const Program& program, const std::string& stem,
                            std::function<void(std::string_view)> console = {}, RunValues* values = nullptr,
                            const ProblemData* read = nullptr);

}  // namespace plumex
