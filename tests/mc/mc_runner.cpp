// The Monte Carlo entry as a program of its own, for the tests that start it
// under mpirun: mc_runner FILE OUT [THREADS [--keep]].
#include <cstdlib>
#include <iostream>
#include <string>

#include "command_status.hpp"
#include "mc/monte_carlo.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  plumex::mc::McOptions options;
  options.file = argv[1];
  options.out = argv[2];
  options.threads = argc > 3 ? std::atoi(argv[3]) : 1;
  options.keepRealisations = argc > 4 && std::string(argv[4]) == "--keep";
  options.quiet = true;
  options.progress = plumex::mc::McOptions::Progress::never;
  return plumex::test::commandStatus(std::cerr, [&] { plumex::mc::runMonteCarlo(options); });
}
