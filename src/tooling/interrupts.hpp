// SIGINT and SIGTERM for the whole command, handled from its very start.
//
// Until a command says it stops at safe points, a signal ends the process at
// once with the signal itself (the shell sees 128 + n), after one line on the
// error stream: whatever was being written is a temporary, which the next
// writer of the same target removes, and every earlier result is in place.
// A command that stops at safe points (a run, a Monte Carlo run) notes the
// signal instead and stops at its next safe point with status 128 + n; a
// second signal ends the process at once. SIGPIPE and SIGXFSZ are ignored: a
// reader gone away or a file-size limit is a failed write, reported as such.
#pragma once

namespace plumex::tooling {

/// Installs the handling; safe to call more than once. The command's main
/// installs it before its libraries start (see src/programs/plumex.cpp).
void installInterruptHandling() noexcept;

/// From now on signals are noted, and passed to `note` (from the signal
/// handler: it must be async-signal-safe) when it is given.
void stopAtSafePoints(void (*note)(int signal) = nullptr) noexcept;

/// The signal noted since stopAtSafePoints, 0 when none.
int interruptSignal() noexcept;

}  // namespace plumex::tooling
