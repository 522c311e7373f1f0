// The stops of the readers of a finished job (api/program_files.hpp) as an
// exception of the standard kind, for the code above the library, which does
// not see the programs' stops.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace plumex::detail {

/// A reader's stop: the status it carries (READINGSTOPSTATUS for a refusal;
/// 0 for a check's stop, 4 for an input/output failure) and the first line
/// of its message (the input/output error report when it has no message).
class ReadingStop : public std::runtime_error {
 public:
  ReadingStop(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

/// Runs `read`; a stop it makes is thrown as ReadingStop. Other exceptions
/// pass as they are.
void withReadingStops(const std::function<void()>& read);

}  // namespace plumex::detail
