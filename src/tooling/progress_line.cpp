#include "tooling/progress_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace plumex::tooling {

// Five updates a second: enough to see it move, few enough to cost nothing.
constexpr std::chrono::milliseconds kInterval{200};

bool progressShown(bool asked, bool quiet) {
  if (quiet) return false;
  return asked || ::isatty(STDERR_FILENO) == 1;
}

bool ProgressLine::due() {
  if (!shown_) return false;
  const auto now = std::chrono::steady_clock::now();
  if (any_ && now - last_ < kInterval) return false;
  last_ = now;
  any_ = true;
  return true;
}

void ProgressLine::show(std::string_view text) {
  out_ << '\r' << text;
  // A shorter text than the last one blanks what the last one left over.
  if (text.size() < width_) out_ << std::string(width_ - text.size(), ' ');
  out_ << std::flush;
  width_ = std::max(width_, text.size());
}

void ProgressLine::clear() {
  if (width_ == 0) return;
  out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
  any_ = false;
}

}  // namespace plumex::tooling
