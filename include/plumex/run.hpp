// A run of an input file as its program runs it, without a prompt: the
// programs' files written into a folder, byte for byte as the program writes
// them, and the run's doubles handed back as Results. The input's bytes are
// read once, by readRunInput; the run takes the job read from them.
//
//   plumex::RunInput input = plumex::readRunInput(bytes, "LAGOON.INP", 3);
//   // ... write input.bytes as FOLDER/LAGOON.INP ...
//   plumex::Results r = plumex::runInputFile(input, folder, "LAGOON");
//
// Units are the job's own. Thread-safety: one run at a time per folder and
// stem; requestRunStop may be called from a signal handler.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "plumex/job.hpp"
#include "plumex/results.hpp"

namespace plumex {

/// An input file as a run takes it: its bytes, and the job its program reads
/// from them (the programs keep ten distribution times; readJob keeps all).
struct RunInput {
  int program = 0;  // 1 .. 4
  std::string bytes;
  std::optional<Job> job;  // nullopt when the program cannot read the bytes: the run then says why
};

/// Reads `bytes` as program `program` reads its input file `name` (the name
/// only labels them). std::invalid_argument for a program other than 1 .. 4.
RunInput readRunInput(std::string bytes, const std::string& name, int program);

/// The input file of a finished run, with the program that ran it: STEM.INP's
/// bytes, and the program named on the first line of STEM.LST, which must be
/// the listing that program writes for that input. When the run's record
/// STEM.run.json holds its set, the files must be the ones it names (see
/// readResults). Throws ResultsError: unusable for a missing file, a listing
/// that does not fit the input, or an input larger than a reader takes;
/// refused for files the record does not name; failed for a failed read.
RunInput readRunInputOf(const std::filesystem::path& stem);

/// A run that did not finish. what() is the first line of the programs'
/// message: a check's message ("RETARD must be > 0"), the input/output error
/// report's first line, or "interrupted by signal N".
class RunError : public std::runtime_error {
 public:
  enum class Kind {
    refused,      // a check of the job stopped it (check() names the value)
    unreadable,   // the input file holds no job the program can read
    failed,       // a file could not be written (or memory ran out)
    interrupted,  // requestRunStop: status() is 128 + the signal
  };
  RunError(Kind kind, int status, std::string check, const std::string& message);
  Kind kind() const noexcept { return kind_; }
  /// The status the program would exit with: 0 refused, 4 unreadable or
  /// failed, 128 + n interrupted.
  int status() const noexcept { return status_; }
  const std::string& check() const noexcept { return check_; }

 private:
  Kind kind_;
  int status_;
  std::string check_;
};

struct RunOptions {
  /// Called as the run goes (at least every 0.1 s while it writes): the
  /// progress records the program has shown so far, and a rough count of all
  /// it will show (one per output time and per node of each distribution time).
  std::function<void(double shown, double total)> progress;
  /// The job's names and units in the Results (see JobLabels).
  JobLabels labels;
};

/// Runs the input file FOLDER/STEM.INP, which holds input.bytes (the caller
/// writes it), as program input.program: STEM.LST and, as the job asks for
/// them, .OBS, .CNF, .MSH, .ASC and .UCN are written into `folder`. The input
/// is not read again when input.job holds the job. Returns the run's doubles
/// (Precision::full). Throws RunError when the run does not finish; the files
/// are then left as the program leaves them.
Results runInputFile(const RunInput& input, const std::filesystem::path& folder, const std::string& stem,
                     const RunOptions& options = {});

/// Asks every run in progress to stop at its next safe point (RunError
/// interrupted, status 128 + signal). Async-signal-safe.
void requestRunStop(int signal) noexcept;

}  // namespace plumex
