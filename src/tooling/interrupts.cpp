/*
 * Shares its state through three atomics: until stopAtSafePoints sets safePoints, handle() ends
 * the process through endNow. After that, the first signal is stored in noted for
 * interruptSignal() to poll and is passed to the forwarded callback. Any signal arriving while
 * noted is already set ends the process.
 */
#include "tooling/interrupts.hpp"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace plumex::tooling {
namespace {

std::atomic<bool> safePoints{false};
std::atomic<int> noted{0};
std::atomic<void (*)(int)> forward{nullptr};

// Only write(2) and strlen are called here. The action is then reset to the default and the signal
// raised again, so the process dies by that signal.
void endNow(int signal) {
  static constexpr char kInt[] = "\nplumex: interrupted (SIGINT)\n", kTerm[] = "\nplumex: interrupted (SIGTERM)\n";
  const char* text = signal == SIGINT ? kInt : kTerm;
  ssize_t ignored = ::write(STDERR_FILENO, text, ::strlen(text));
  (void)ignored;
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void handle(int signal) {
  if (!safePoints.load() || noted.load() != 0) {
    endNow(signal);
    return;
  }
  noted.store(signal);
  if (void (*note)(int) = forward.load()) note(signal);
}

}  // namespace

void installInterruptHandling() noexcept {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = handle;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait is cut short
  for (const int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

void stopAtSafePoints(void (*note)(int signal)) noexcept {
  forward.store(note);
  safePoints.store(true);
}

int interruptSignal() noexcept { return noted.load(); }

}  // namespace plumex::tooling
