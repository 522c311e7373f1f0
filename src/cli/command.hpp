// The `plumex` command: subcommands that each wire their options to one
// library call (one file per subcommand), and the one place where failures
// become exit statuses (every subcommand alike; the whole table, with an
// example of each, is in docs/input-and-failures.md):
//
//   0        success
//   1        a file was read and its content refused (syntax, a value, a
//            range, too large), a check of the job failed, or `check` found
//            estimates above the tolerance
//   2        usage; a file that is missing or is no regular file (a folder, a
//            FIFO, a device); an output place plumex will not replace
//   4        the system failed to read or write a file (disk full, a
//            file-size limit, an input/output error), or memory ran out
//   128 + n  interrupted by signal n
//
// Every failure is one line on the error stream, beginning "plumex: ".
#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace plumex::cli {

// What the subcommands share: the streams and, once one has run, its status.
struct Invocation {
  std::ostream& out;
  std::ostream& err;
  std::string commandLine;  // the arguments as typed, for provenance records
  int status = 0;
};

int runCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Each adds its subcommand to `app`; the subcommand's callback sets inv.status.
void addRunCommand(CLI::App& app, Invocation& inv);
void addExportCommand(CLI::App& app, Invocation& inv);
void addPlotCommand(CLI::App& app, Invocation& inv);
void addInfoCommand(CLI::App& app, Invocation& inv);
void addCheckCommand(CLI::App& app, Invocation& inv);
void addNewCommand(CLI::App& app, Invocation& inv);
void addReportCommand(CLI::App& app, Invocation& inv);
void addMcCommand(CLI::App& app, Invocation& inv);
#ifdef PLUMEX_WITH_FIT
void addFitCommand(CLI::App& app, Invocation& inv);
#endif

// The JOB argument of the commands that read a finished job (a name of one
// of its files, out/LAGOON.toml, is taken as its stem).
inline constexpr const char* JOBHELP = "Job stem, for example out/LAGOON for out/LAGOON.INP or out/LAGOON.toml";

}  // namespace plumex::cli
