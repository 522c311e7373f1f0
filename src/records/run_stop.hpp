// The ways a run ends early: a stop with or without a message (status 0), an
// input/output failure (status 4) and an interruption by a signal (status 128 +
// the signal's number). A stop is thrown as a RunStop and caught once, in
// runProgram, after the job's files have been closed by their owner.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plumex::records {

class TextOutput;

enum class IoFailureKind {
  OpenInput,           // an input file that does not exist or cannot be opened
  OpenOutput,          // an output file that cannot be created or opened
  Write,               // a write, flush or close that failed
  EndOfFile,           // a read needs another record and the data have ended
  InvalidValue,        // free-form value without digits, too long, or a bad character
  NoSeparator,         // a number directly followed by a character that is no separator
  InvalidRepeatCount,  // "0*5"
  IntegerOutOfRange,   // an integer item outside -2147483648 .. 2147483647
  TextTooLong,         // a record rendered by writeText longer than its target
  InputTooLarge,       // an input file longer than MAXINPUTBYTES (an endless one, say)
  OutOfMemory,         // the job needs more memory than the machine gives
};

// The most bytes an input file may hold: far beyond any real job, small enough
// that reading an endless file (a link to /dev/zero) ends soon.
inline constexpr std::size_t MAXINPUTBYTES = std::size_t{64} << 20;

struct IoFailure {
  IoFailureKind kind = IoFailureKind::Write;
  std::string file;         // the file's name; empty for the console or no file
  std::int64_t record = 0;  // number of the record concerned, from 1; 0 when none
};

struct RunStop {
  int status = 0;                      // process exit status: 0 or 4
  std::string message;                 // validation message; empty for a silent stop
  std::optional<IoFailure> ioFailure;  // set for an input/output failure
  int signal = 0;                      // the interrupting signal; 0 for any other stop
  std::string check{};                 // what a check's stop is about ("RETARD"); empty otherwise
};

// Ends the run with a one-line message on the console (empty text: no message).
[[noreturn]] void stopWithMessage(std::string_view text);

// Ends the run as stopWithMessage(text) does, for a check of the input that
// failed: `check` names the value the check is about ("RETARD" for "RETARD
// must be > 0"), for a caller that reports the stop otherwise than on the console.
[[noreturn]] void stopOnCheck(std::string_view check, std::string_view text);

// Ends the run with the input/output error report and exit status 4.
[[noreturn]] void ioErrorStop(IoFailure failure);

// Notes that the run has been asked to stop by `signal` (SIGINT, SIGTERM);
// safe to call from a signal handler. The run stops at its next safe point.
void requestInterrupt(int signal) noexcept;

// The request requestInterrupt notes: the signal, 0 while none has come. For
// loops that may not throw (the kernel's) and look at it between blocks of work.
const std::atomic<int>& interruptRequest() noexcept;

// A safe point: when an interruption has been requested, ends the run with
// status 128 + the signal's number. Costs one atomic load otherwise.
void stopIfInterrupted();

// The one- or two-line input/output error report: two lines are separated by
// CR LF, and no line end follows the last.
std::string ioErrorReport(const IoFailure& failure);

// Shows what a stop shows on the console and closes it; returns the exit status.
// Called by runProgram once every job file has been closed.
int finishRun(TextOutput& console, const RunStop& stop);

}  // namespace plumex::records
