#include "cli/command.hpp"

#include <CLI/CLI.hpp>
#include <csignal>
#include <exception>
#include <new>
#include <string_view>

#include "parallel/session.hpp"
#include "plumex/plumex.hpp"
#include "plumex/results.hpp"
#include "tooling/failure.hpp"
#include "tooling/text.hpp"

namespace plumex::cli {
namespace {

// The arguments as a shell would take them back: quoted where needed.
std::string commandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0) line += ' ';
    if (!arg.empty() &&
        arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=+,:@%") ==
            std::string::npos) {
      line += arg;
      continue;
    }
    line += '\'';
    for (char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

// "plumex: MESSAGE" on one line, and the status. Under mpirun (a product
// that started the MPI session) a failure every rank meets alike, a refusal
// or a missing file, is said once, by rank 0; a failed read or write, or
// memory run out, may be one rank's alone: that rank says it and ends every
// rank, as the others would wait for it for ever.
int failed(std::ostream& err, std::string_view message, int status) {
  parallel::Session* session = parallel::Session::running();
  const bool ranks = session != nullptr && session->size() > 1;
  const bool alone = status == tooling::IOSTATUS;
  if (ranks && !alone && session->rank() != 0) return status;
  err << "plumex: " << tooling::printable(message, std::string::npos) << '\n';
  if (ranks && alone) {
    err.flush();
    session->abort(status);
  }
  return status;
}

// The JOB of the commands that read a finished job is its stem: a name
// given with the extension of one of the job's files (JOB.toml, JOB.INP, the
// results file or the record) is taken as the stem it ends.
std::string jobStem(std::string& text) {
  for (std::string_view extension : {".toml", ".INP", ".nc", ".run.json", ".LST", ".OBS", ".UCN"}) {
    if (text.size() > extension.size() && text.ends_with(extension)) {
      text.resize(text.size() - extension.size());
      break;
    }
  }
  return {};
}

}  // namespace

int runCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{
      "Plumex: 3-D transport of a dissolved contaminant from a rectangular patch source.\n"
      "Run jobs without a prompt, and export, plot, summarise and check their results.",
      "plumex"};
  app.set_version_flag("--version", std::string("plumex ") + plumex::version());
  app.require_subcommand(1);
  Invocation inv{out, err, commandLine(argc, argv)};
  addRunCommand(app, inv);
  addExportCommand(app, inv);
  addPlotCommand(app, inv);
  addInfoCommand(app, inv);
  addCheckCommand(app, inv);
  addNewCommand(app, inv);
  addReportCommand(app, inv);
  addMcCommand(app, inv);
#ifdef PLUMEX_WITH_FIT
  addFitCommand(app, inv);
#endif
  for (const char* name : {"check", "export", "info", "plot", "report"}) {
    app.get_subcommand(name)->get_option("JOB")->transform(CLI::Validator(jobStem, ""));
  }

  // The one place where a failure becomes its line and its status (the table
  // in docs/input-and-failures.md): 2 usage, a missing file or one that is no
  // regular file, an output place not replaced; 1 content refused (syntax,
  // value, range, size); 4 a read or write the system failed; 128 + n
  // interrupted. Above the library every failure is a tooling::Failure with
  // its status; the library's own errors are mapped here. The line is
  // printable whatever a value in it held.
  try {
    app.parse(argc, argv);
    out.flush();
    return inv.status;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);  // --help, --version
    return failed(err, std::string(e.what()) + " (see plumex --help)", tooling::USAGESTATUS);
  } catch (const tooling::Failure& e) {
    return failed(err, e.what(), e.status());
  } catch (const plumex::ResultsError& e) {  // the files of a run: missing 2, not the run's 1, unread 4
    return failed(err, e.what(), tooling::statusOf(e));
  } catch (const plumex::JobError& e) {
    return failed(err, e.what(), tooling::REFUSEDSTATUS);
  } catch (const plumex::InputError& e) {
    return failed(err, e.what(), tooling::IOSTATUS);
  } catch (const std::bad_alloc&) {
    return failed(err, "not enough memory to go on", tooling::IOSTATUS);
  } catch (const std::exception& e) {
    return failed(err, e.what(), tooling::IOSTATUS);
  }
}

}  // namespace plumex::cli
