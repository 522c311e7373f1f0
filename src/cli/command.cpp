#include "cli/command.hpp"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <csignal>
#include <exception>

#include "jobs/job_definition.hpp"
#include "plumex/plumex.hpp"
#include "post/job_results.hpp"
#include "post/job_run.hpp"
#include "records/run_stop.hpp"
#include "tooling/failure.hpp"

namespace plumex::cli {
namespace {

// The arguments as a shell would take them back: quoted where needed.
std::string commandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0) line += ' ';
    if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=+,:@%") ==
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

// The first line of a stop of the records or the finished-job readers.
std::string stopText(const records::RunStop& stop) {
  std::string text = stop.message;
  if (text.empty() && stop.ioFailure) text = records::ioErrorReport(*stop.ioFailure);
  return text.substr(0, text.find('\r'));
}

}  // namespace

int runCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Plumex: 3-D transport of a dissolved contaminant from a rectangular patch source.\n"
               "Run jobs without a prompt, and export, plot, summarise and check their results.",
               "plumex"};
  app.set_version_flag("--version", std::string("plumex ") + plumex::version());
  app.require_subcommand(1);
  Invocation inv{out, err, commandLine(argc, argv), isatty(STDERR_FILENO) == 1};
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

  try {
    app.parse(argc, argv);
    out.flush();
    return inv.status;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);  // --help, --version
    err << "plumex: " << e.what() << " (see plumex --help)\n";
    return post::USAGESTATUS;
  } catch (const tooling::Failure& e) {
    err << "plumex: " << e.what() << '\n';
    return e.status();
  } catch (const post::CommandFailure& e) {
    err << "plumex: " << e.what() << '\n';
    return e.status;
  } catch (const records::RunStop& stop) {
    err << "plumex: " << stopText(stop) << '\n';
    return stop.status == 0 ? post::POSTFAILURESTATUS : stop.status;
  } catch (const jobs::JobFileError& e) {  // a job file refused where a subcommand did not say more
    err << "plumex: " << e.what() << '\n';
    return post::REFUSEDSTATUS;
  } catch (const plumex::JobError& e) {
    err << "plumex: " << e.what() << '\n';
    return post::REFUSEDSTATUS;
  } catch (const std::exception& e) {
    err << "plumex: " << e.what() << '\n';
    return post::IOFAILURESTATUS;
  }
}

}  // namespace plumex::cli
