// plumex-full: every subcommand in one process (the tests run it in theirs).
#include <CLI/CLI.hpp>

#include "cli/command.hpp"
#include "parallel/session.hpp"
#include "tooling/failure.hpp"

namespace plumex::cli {
namespace {

// Under mpirun (a product that started the MPI session) a failure every rank
// meets alike, a refusal or a missing file, is said once, by rank 0; a failed
// read or write, or memory run out, may be one rank's alone: that rank says
// it and ends every rank, as the others would wait for it for ever.
int sayOnceForAllRanks(std::ostream& err, std::string_view message, int status) {
  parallel::Session* session = parallel::Session::running();
  const bool ranks = session != nullptr && session->size() > 1;
  const bool alone = status == tooling::IOSTATUS;
  if (ranks && !alone && session->rank() != 0) return status;
  sayFailure(err, message, status);
  if (ranks && alone) {
    err.flush();
    session->abort(status);
  }
  return status;
}

constexpr Subcommand SUBCOMMANDS[] = {
    {"run", addRunCommand},     {"export", addExportCommand}, {"plot", addPlotCommand},     {"info", addInfoCommand},
    {"check", addCheckCommand}, {"new", addNewCommand},       {"report", addReportCommand}, {"mc", addMcCommand},
#ifdef PLUMEX_WITH_FIT
    {"fit", addFitCommand},
#endif
};

}  // namespace

int runCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return runCommandOf(SUBCOMMANDS, sayOnceForAllRanks, argc, argv, out, err);
}

}  // namespace plumex::cli
