#include <iostream>

#include "cli/command.hpp"
#include "tooling/interrupts.hpp"

namespace {

// SIGINT and SIGTERM are handled from the very start: the preinit array runs
// before the constructors of the shared libraries the command loads, so an
// interruption while they start is reported like any other.
void handleInterruptsFirst(int, char**, char**) { plumex::tooling::installInterruptHandling(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const preinit)(int, char**, char**) = handleInterruptsFirst;

}  // namespace

// --version, --help and usage; a subcommand is run by plumex-light or
// plumex-full, beside this executable, in this process's place.
int main(int argc, char** argv) {
  plumex::tooling::installInterruptHandling();
  return plumex::cli::runFrontCommand(argc, argv, std::cout, std::cerr);
}
