// The one failure type of the command and its products, and the exit statuses
// it carries. Anything above the library that cannot go on throws Failure; the
// command turns it into one line on the error stream and its status, in one
// place (src/cli/command.cpp).
//
//   0        success
//   1        the input was refused (a check, a value out of range, a bad file)
//   2        usage: a wrong option, or a file that is missing or is not a file
//   4        a file could not be read or written (disk full, permissions, ...)
//   128 + n  interrupted by signal n
#pragma once

#include <stdexcept>
#include <string>

#include "plumex/results.hpp"

namespace plumex::tooling {

inline constexpr int REFUSEDSTATUS = 1;
inline constexpr int USAGESTATUS = 2;
inline constexpr int IOSTATUS = 4;

/// A command that cannot go on: what() is the one line shown (without the
/// "plumex: " in front), status() the exit status.
class Failure : public std::runtime_error {
 public:
  Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

[[noreturn]] inline void refuse(const std::string& message) { throw Failure(REFUSEDSTATUS, message); }
[[noreturn]] inline void usageFailure(const std::string& message) { throw Failure(USAGESTATUS, message); }
[[noreturn]] inline void ioFailure(const std::string& message) { throw Failure(IOSTATUS, message); }

/// The status of the library's failure to read or write results: a file
/// missing or unusable 2, refused 1, a failed read or write 4.
inline int statusOf(const ResultsError& e) {
  switch (e.kind()) {
    case ResultsError::Kind::unusable: return USAGESTATUS;
    case ResultsError::Kind::refused: return REFUSEDSTATUS;
    case ResultsError::Kind::failed: break;
  }
  return IOSTATUS;
}

/// Runs `work`; a ResultsError becomes the Failure of its status, with its message.
template <class Work>
auto asFailure(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const ResultsError& e) {
    throw Failure(statusOf(e), e.what());
  }
}

}  // namespace plumex::tooling
