#include <iostream>

#include "cli/command.hpp"

int main(int argc, char** argv) { return plumex::cli::runCommand(argc, argv, std::cout, std::cerr); }
