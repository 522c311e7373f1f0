/*
 * Runs a job's files with the console sent to the caller's function, and turns each way the run
 * can stop into a RunOutcome instead of letting it escape: a RunStop by its fields, running out of
 * memory as the status-4 error report, and a Gauss rule stop as an NGAUSS refusal whose message is
 * flattened to one line. The console sink is closed on every path.
 */
#include "driver/run_entry.hpp"

#include <new>
#include <string>
#include <utility>

#include "driver/main_sequence.hpp"
#include "kernel/gauss_legendre.hpp"
#include "records/run_stop.hpp"
#include "records/text_output.hpp"

namespace plumex {

RunOutcome runWithoutPrompt(const Program& program, const std::string& stem,
                            std::function<void(std::string_view)> console, RunValues* values, const ProblemData* read) {
  // An empty function is replaced by one that drops its text, so the sink always has a target.
  if (!console) console = [](std::string_view) {};
  records::TextOutput sink = records::TextOutput::consoleTo(std::move(console));
  RunOutcome outcome;
  try {
    runJobFiles(program, stem, sink, values, read);
  } catch (const records::RunStop& stop) {
    outcome.programStatus = stop.status;
    // A signal is checked before an input/output failure or a message; a RunStop with none of
    // these keeps its status but leaves the end as Finished.
    if (stop.signal != 0) {
      outcome.end = RunEnd::Interrupted;
      outcome.message = "interrupted by signal " + std::to_string(stop.signal);
    } else if (stop.ioFailure) {
      outcome.end = RunEnd::IoFailure;
      outcome.message = records::ioErrorReport(*stop.ioFailure);
      const records::IoFailureKind kind = stop.ioFailure->kind;
      // Only a reading failure of STEM.INP counts: open-output, write, text-too-long and
      // out-of-memory failures are excluded even for that file.
      outcome.inputUnreadable = kind != records::IoFailureKind::OpenOutput && kind != records::IoFailureKind::Write &&
                                kind != records::IoFailureKind::TextTooLong &&
                                kind != records::IoFailureKind::OutOfMemory && stop.ioFailure->file == stem + ".INP";
    } else if (!stop.message.empty()) {
      outcome.end = RunEnd::Refused;
      outcome.message = stop.message;
      outcome.check = stop.check;
    }
  } catch (const std::bad_alloc&) {
    outcome.end = RunEnd::IoFailure;
    outcome.programStatus = 4;
    outcome.message = records::ioErrorReport({records::IoFailureKind::OutOfMemory, "", 0});
  } catch (const kernel::GaussRuleStop& rule) {
    // The rule's console message, without its carriage control and line ends.
    records::TextOutput text = records::TextOutput::memoryConsole();
    kernel::writeGaussRuleMessage(text, rule);
    text.close();
    // The rule's console message on one line: its lines and runs of blanks
    // become single blanks.
    std::string message;
    for (char c : text.contents()) {
      const bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\f';
      if (!blank)
        message += c;
      else if (!message.empty() && message.back() != ' ')
        message += ' ';
    }
    if (!message.empty() && message.back() == ' ') message.pop_back();
    outcome.end = RunEnd::Refused;
    outcome.message = message;
    outcome.check = "NGAUSS";
  }
  try {
    // A RunStop from closing is ignored so that the outcome already found is returned.
    sink.close();
  } catch (const records::RunStop&) {
  }
  return outcome;
}

}  // namespace plumex
