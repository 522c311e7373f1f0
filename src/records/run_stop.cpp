/*
 * Turns the ways a run ends early into a thrown RunStop and, at the end, into console output and
 * an exit status. stopWithMessage, stopOnCheck and ioErrorStop throw at once. A signal only
 * records its number through requestInterrupt, and stopIfInterrupted throws later, at a safe
 * point. ioErrorReport builds the report text from describe and place, and finishRun writes it or
 * the stop's message to the console and returns the status.
 */
#include "records/run_stop.hpp"

#include <atomic>
#include <csignal>
#include <utility>

#include "records/text_output.hpp"

namespace plumex::records {
namespace {

constexpr int kIoFailureStatus = 4;
constexpr int kSignalStatusBase = 128;

// The signal that asked the run to stop; 0 while none has.
std::atomic<int> pendingInterrupt{0};
// A signal handler may store only into a lock-free atomic; the assertion rejects a platform where
// an int atomic needs a lock.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

std::string interruptionMessage(int signal) {
  return "Run interrupted by " + signalName(signal) +
         ": every output time finished before it is complete in the files.";
}

// "record 12 of file JOB.INP", "file JOB.INP", "record 1 of the console", "the console".
std::string place(const IoFailure& f) {
  std::string s;
  // Record 0 means no record, so only a positive number is named.
  if (f.record > 0) s = "record " + std::to_string(f.record) + " of ";
  s += f.file.empty() ? "the console" : "file " + f.file;
  return s;
}

// The first line names the failure and where it happened; the second, when
// there is one, says what usually causes it.
std::pair<std::string, std::string> describe(const IoFailure& f) {
  switch (f.kind) {
    case IoFailureKind::OpenInput:
      return {"cannot open the input file " + f.file,
              "The file must exist in the working directory, named as the job identifier followed by .INP."};
    case IoFailureKind::OpenOutput:
      return {"cannot create or open the output file " + f.file,
              "It must be a regular file, or not exist yet, in a directory that may be written."};
    case IoFailureKind::Write:
      return {"cannot write " + place(f), "The disk may be full or the file may not be writable."};
    case IoFailureKind::EndOfFile:
      return {"end of file while reading " + place(f), "The input ends before all values of the job have been read."};
    case IoFailureKind::InvalidValue:
      return {"unreadable value in " + place(f),
              "A value must be a number; look for letters, misplaced signs or points, or an overlong value."};
    case IoFailureKind::NoSeparator:
      return {"a number runs into other characters in " + place(f), "Separate values by blanks or commas."};
    case IoFailureKind::InvalidRepeatCount:
      return {"invalid repeat count in " + place(f),
              "In r*value the repeat count r must be a whole number of at least 1."};
    case IoFailureKind::IntegerOutOfRange:
      return {"whole number out of range in " + place(f), "A count must lie between -2147483648 and 2147483647."};
    case IoFailureKind::InputTooLarge:
      // MAXINPUTBYTES is 64 << 20, so shifting by 20 gives 64.
      return {"the input file " + f.file + " is longer than " + std::to_string(MAXINPUTBYTES >> 20) + " MiB",
              "An input file holds a few kilobytes; look for a wrong name or a link to a device."};
    case IoFailureKind::OutOfMemory:
      return {"not enough memory for the job", "Reduce the grid, the number of output times or the history points."};
    // Every kind but TextTooLong returns inside the switch. TextTooLong is described below, since
    // it may have neither a file nor a record to name.
    case IoFailureKind::TextTooLong: break;
  }
  std::string first = "a text record is longer than the text it is written into";
  // With file "A.OUT" and record 0 this gives "... (file A.OUT)". With neither, only the bare
  // sentence remains, and there is no second line.
  if (!f.file.empty() || f.record > 0) first += " (" + place(f) + ")";
  return {first, ""};
}

}  // namespace

void stopWithMessage(std::string_view text) { throw RunStop{0, std::string(text), std::nullopt}; }

void stopOnCheck(std::string_view check, std::string_view text) {
  // Same status 0 and no signal as stopWithMessage; only the check field differs.
  throw RunStop{0, std::string(text), std::nullopt, 0, std::string(check)};
}

void ioErrorStop(IoFailure failure) { throw RunStop{kIoFailureStatus, "", std::move(failure)}; }

void requestInterrupt(int signal) noexcept {
  int none = 0;
  // Only a change from 0 is stored, so a later signal cannot replace the first and the exit status
  // names the first one.
  pendingInterrupt.compare_exchange_strong(none, signal);  // the first signal counts
}

const std::atomic<int>& interruptRequest() noexcept { return pendingInterrupt; }

void stopIfInterrupted() {
  // Relaxed is enough: only this int is read, and no other data depends on the order.
  const int signal = pendingInterrupt.load(std::memory_order_relaxed);
  // SIGINT, 2 on Linux, gives status 130.
  if (signal != 0) throw RunStop{kSignalStatusBase + signal, interruptionMessage(signal), std::nullopt, signal};
}

std::string ioErrorReport(const IoFailure& failure) {
  // A NUL byte typed into the job answer is shown, not written to the console.
  IoFailure shown = failure;
  std::string::size_type nul = 0;
  while ((nul = shown.file.find('\0', nul)) != std::string::npos) shown.file.replace(nul, 1, "^@");
  auto [first, second] = describe(shown);
  std::string report = "Input/output error: " + first;
  // CR LF goes between the lines and none after the last; finishRun adds the final one.
  if (!second.empty()) report += "\r\n" + second;
  return report;
}

int finishRun(TextOutput& console, const RunStop& stop) {
  // A console that cannot be written any more has nowhere to show anything:
  // the run then ends with the input/output status.
  try {
    // For an input/output stop, the console is closed first and the report is then written raw
    // with its own CR LF; the status is 4.
    if (stop.ioFailure) {
      console.close();
      console.writeRaw(ioErrorReport(*stop.ioFailure) + "\r\n");
      return stop.status;
    }
    if (!stop.message.empty()) {
      // After endPendingLine a CR LF precedes the message, and none follows it.
      console.endPendingLine();
      console.writeRaw("\r\n");
      console.writeRaw(stop.message);
    }
    console.close();
  } catch (const RunStop&) {
    // A RunStop thrown here means the console itself failed: an interruption keeps its signal
    // status, any other stop ends with 4.
    return stop.signal != 0 ? stop.status : kIoFailureStatus;
  }
  return stop.status;
}

}  // namespace plumex::records
