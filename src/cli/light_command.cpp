// plumex-light: the subcommands that run and read jobs, without the libraries
// of the products that draw, map, sample or fit.
#include "cli/command.hpp"

namespace plumex::cli {
namespace {

constexpr Subcommand SUBCOMMANDS[] = {
    {"run", addRunCommand},
    {"info", addInfoCommand},
    {"check", addCheckCommand},
    {"new", addNewCommand},
};

}  // namespace

int runLightCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return runCommandOf(SUBCOMMANDS, sayFailure, argc, argv, out, err);
}

}  // namespace plumex::cli
