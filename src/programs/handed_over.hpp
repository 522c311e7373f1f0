// The start of plumex-light and plumex-full, which plumex puts in its place
// with SIGINT and SIGTERM blocked (src/cli/command.cpp).
#pragma once

#include <signal.h>

#include "tooling/interrupts.hpp"

namespace plumex::programs {

// SIGINT and SIGTERM are handled from the very start: the preinit array runs
// before the constructors of the shared libraries the executable loads, so an
// interruption while they start is reported like any other. Unblocked once
// handled, one that came since plumex blocked them is taken now.
inline void handleInterruptsFirst(int, char**, char**) {
  tooling::installInterruptHandling();
  sigset_t interrupts;
  ::sigemptyset(&interrupts);
  ::sigaddset(&interrupts, SIGINT);
  ::sigaddset(&interrupts, SIGTERM);
  ::sigprocmask(SIG_UNBLOCK, &interrupts, nullptr);
}

}  // namespace plumex::programs

// One executable's own: include this header from its main file only.
[[gnu::section(".preinit_array"),
  gnu::used]] static void (*const handleInterruptsFirst)(int, char**, char**) = plumex::programs::handleInterruptsFirst;
