// FitError: a calibration that cannot go on, with the exit status the command
// returns for it. what() is one line naming the file, the CSV line or the key.
#pragma once

#include <charconv>
#include <stdexcept>
#include <string>

namespace plumex::fit {

enum class FitStatus { refused = 1, usage = 2, io = 4 };

class FitError : public std::runtime_error {
 public:
  FitError(FitStatus status, const std::string& message) : std::runtime_error(message), status_(status) {}
  FitStatus status() const noexcept { return status_; }

 private:
  FitStatus status_;
};

/// The input is refused (exit status 1).
inline FitError refused(const std::string& message) { return FitError(FitStatus::refused, message); }

/// The shortest text that reads back as `value` ("30", "0.005", "1e-07").
inline std::string shortest(double value) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace plumex::fit
