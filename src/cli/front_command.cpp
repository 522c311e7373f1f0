// plumex: --version, --help and usage here; each subcommand in the executable
// that has it. The descriptions are those executables' own words
// (cli/descriptions.hpp; a test compares the two helps).
#include "cli/command.hpp"
#include "cli/descriptions.hpp"

namespace plumex::cli {
namespace {

constexpr const char* LIGHT = "plumex-light";
constexpr const char* FULL = "plumex-full";

constexpr Subcommand SUBCOMMANDS[] = {
    {"run", nullptr, LIGHT, RUN_DESCRIPTION},      {"export", nullptr, FULL, EXPORT_DESCRIPTION},
    {"plot", nullptr, FULL, PLOT_DESCRIPTION},     {"info", nullptr, LIGHT, INFO_DESCRIPTION},
    {"check", nullptr, LIGHT, CHECK_DESCRIPTION},  {"new", nullptr, LIGHT, NEW_DESCRIPTION},
    {"report", nullptr, FULL, REPORT_DESCRIPTION}, {"mc", nullptr, FULL, MC_DESCRIPTION},
#ifdef PLUMEX_WITH_FIT
    {"fit", nullptr, FULL, FIT_DESCRIPTION},
#endif
};

}  // namespace

int runFrontCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return runCommandOf(SUBCOMMANDS, sayFailure, argc, argv, out, err);
}

}  // namespace plumex::cli
