#include <iostream>

#include "cli/command.hpp"
#include "programs/handed_over.hpp"
#include "tooling/interrupts.hpp"

// run, new, info and check; plumex starts it for them.
int main(int argc, char** argv) {
  plumex::tooling::installInterruptHandling();
  return plumex::cli::runLightCommand(argc, argv, std::cout, std::cerr);
}
