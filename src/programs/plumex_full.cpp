#include <iostream>

#include "cli/command.hpp"
#include "programs/handed_over.hpp"
#include "tooling/interrupts.hpp"

// Every subcommand; plumex starts it for export, plot, report, mc and fit.
int main(int argc, char** argv) {
  plumex::tooling::installInterruptHandling();
  return plumex::cli::runCommand(argc, argv, std::cout, std::cerr);
}
