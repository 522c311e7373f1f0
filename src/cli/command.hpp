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
#include <span>
#include <string>
#include <string_view>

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

// The command is three executables, beside each other, each a call of its own:
//
//   plumex        runFrontCommand: --version, --help, and usage; loads no
//                 library beyond C++'s own. Every subcommand is a stand-in,
//                 handed to the executable that has it, which takes this
//                 process's place with the same arguments (the same pid, so
//                 signals, statuses and messages are that executable's).
//   plumex-light  runLightCommand: run, new, info and check; loads none of
//                 GDAL, PLplot, MPI or Ceres.
//   plumex-full   runCommand: every subcommand (and the tests in-process).
int runFrontCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int runLightCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int runCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The subcommands of an executable, in the order --help lists them. A
// stand-in is named and described (with the same words as the executable that
// has it) and handed over whenever it is named.
struct Subcommand {
  const char* name;
  void (*add)(CLI::App& app, Invocation& inv);  // nullptr: a stand-in
  const char* executable = nullptr;             // a stand-in's, beside this one
  const char* description = nullptr;            // a stand-in's
};

// How a failure's line is said: sayFailure in one process; plumex-full's says
// it once for all MPI ranks.
using SayFailure = int (*)(std::ostream& err, std::string_view message, int status);

// "plumex: MESSAGE" on one line; returns `status`.
int sayFailure(std::ostream& err, std::string_view message, int status);

// Parses and runs the command of `subcommands`, and turns every failure into
// its line and status (src/cli/command.cpp). When a stand-in is named, its
// executable runs in this process's place (the status is its own).
int runCommandOf(std::span<const Subcommand> subcommands, SayFailure say, int argc, const char* const* argv,
                 std::ostream& out, std::ostream& err);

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
