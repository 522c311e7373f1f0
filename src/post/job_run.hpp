// `plumex run`: one job run without a prompt, into a temporary folder beside
// the job, its complete set of files moved into place only when the run
// finishes, with a provenance record JOB.run.json beside them.
//
// A run that fails leaves the previous complete results as they were; what it
// wrote (the listing as the program writes it) is kept in the folder
// JOB.failed beside the job, which the next successful run removes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "post/job_translation.hpp"

namespace plumex::post {

// A command that cannot go on: a one-line message and the exit status.
struct CommandFailure : std::runtime_error {
  CommandFailure(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

inline constexpr int REFUSEDSTATUS = 1;   // the job was refused by a check
inline constexpr int USAGESTATUS = 2;     // usage, or a missing file
inline constexpr int IOFAILURESTATUS = 4; // a file could not be read or written

struct RunRequest {
  std::filesystem::path input;   // JOB.INP (or the stem JOB)
  int program = 0;               // 1 .. 4
  std::string commandLine;       // for the provenance record
  bool progress = false;         // show a progress line on `progress` (below)
  // A TOML job translated into `input`: its file and derived values, for the record.
  std::filesystem::path jobFile;
  std::vector<DerivedLine> derived;
};

struct WrittenFile {
  std::filesystem::path path;
  std::uintmax_t bytes = 0;
  std::string sha256;
};

struct RunSummary {
  std::vector<WrittenFile> files;  // in place, JOB.run.json last
  double seconds = 0;
};

// Runs the job. Warnings go to `warnings` as they are found ("plumex: warning:
// ..."), the progress line (when asked for) to `progress`. Throws
// CommandFailure: REFUSEDSTATUS when a check or the input's reader refuses the
// job, USAGESTATUS for a missing input, IOFAILURESTATUS when a file cannot be
// written.
RunSummary runJob(const RunRequest& request, std::ostream& warnings, std::ostream& progress);

}  // namespace plumex::post
