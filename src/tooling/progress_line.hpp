// The one progress line of the command: what a long step shows on the error
// stream while it works (a run, a Monte Carlo run, a calibration's starts, the
// maps being written), one line rewritten in place.
//
// A line is shown only where someone reads it: on a terminal, or anywhere
// when the user asks for it (--progress), never with --quiet. It is rewritten
// at most five times a second, so that a step that reports a million times a
// second pays for five texts, and it is cleared at the end (blanks over the
// widest text shown), so that what follows on the stream starts on a clean
// line and nothing of the line is left in a file the stream goes to.
//
// Not thread-safe: one thread at a time updates a line.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string_view>

namespace plumex::tooling {

/// Whether a progress line is shown: never when `quiet`, always when `asked`
/// (--progress), otherwise when standard error is a terminal.
bool progressShown(bool asked, bool quiet = false);

class ProgressLine {
 public:
  /// A line on `out`; with `shown` false nothing is ever written.
  ProgressLine(std::ostream& out, bool shown) : out_(out), shown_(shown) {}
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }

  /// Rewrites the line with `text()` (no line end) when it is due: the first
  /// update at once, then at most one each 0.2 s. `text` is called only then.
  template <class Text>
  void update(Text&& text) {
    if (due()) show(text());
  }

  /// Blanks over the line and returns to its start; nothing when nothing was
  /// shown. Later updates show the line again.
  void clear();

 private:
  bool due();
  void show(std::string_view text);

  std::ostream& out_;
  bool shown_;
  std::chrono::steady_clock::time_point last_{};
  bool any_ = false;
  std::size_t width_ = 0;
};

}  // namespace plumex::tooling
