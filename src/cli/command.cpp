#include "cli/command.hpp"

#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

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

// `executable`, beside this one (its link /proc/self/exe names it however
// the command was started: a link, PATH, a relative name), in this process's
// place with the same arguments. SIGINT and SIGTERM stay blocked across exec
// until that executable handles them (src/programs/handed_over.hpp): one that
// comes meanwhile waits for the handler instead of ending the process without
// its line.
int handOver(const char* executable, int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  out.flush();
  err.flush();
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path path = (ec ? std::filesystem::path(argv[0]) : self).parent_path() / executable;
  std::vector<char*> words;
  for (int i = 0; i < argc; ++i) words.push_back(const_cast<char*>(argv[i]));  // execv's own type, not written
  words.push_back(nullptr);
  sigset_t interrupts, before;
  ::sigemptyset(&interrupts);
  ::sigaddset(&interrupts, SIGINT);
  ::sigaddset(&interrupts, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &interrupts, &before);
  ::execv(path.c_str(), words.data());
  const int error = errno;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return sayFailure(err, "cannot start " + path.string() + ": " + std::strerror(error), tooling::IOSTATUS);
}

// The failure of a parse, or of the subcommand it ran, as its line and status
// (the table in docs/input-and-failures.md): 2 usage, a missing file or one
// that is no regular file, an output place not replaced; 1 content refused
// (syntax, value, range, size); 4 a read or write the system failed; 128 + n
// interrupted. Above the library every failure is a tooling::Failure with
// its status; the library's own errors are mapped here. The line is
// printable whatever a value in it held.
int statusOf(const CLI::App& app, std::exception_ptr failure, SayFailure say, std::ostream& out, std::ostream& err) {
  try {
    std::rethrow_exception(failure);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);  // --help, --version
    return say(err, std::string(e.what()) + " (see plumex --help)", tooling::USAGESTATUS);
  } catch (const tooling::Failure& e) {
    return say(err, e.what(), e.status());
  } catch (const plumex::ResultsError& e) {  // the files of a run: missing 2, not the run's 1, unread 4
    return say(err, e.what(), tooling::statusOf(e));
  } catch (const plumex::JobError& e) {
    return say(err, e.what(), tooling::REFUSEDSTATUS);
  } catch (const plumex::InputError& e) {
    return say(err, e.what(), tooling::IOSTATUS);
  } catch (const std::bad_alloc&) {
    return say(err, "not enough memory to go on", tooling::IOSTATUS);
  } catch (const std::exception& e) {
    return say(err, e.what(), tooling::IOSTATUS);
  }
}

}  // namespace

int sayFailure(std::ostream& err, std::string_view message, int status) {
  err << "plumex: " << tooling::printable(message, std::string::npos) << '\n';
  return status;
}

int runCommandOf(std::span<const Subcommand> subcommands, SayFailure say, int argc, const char* const* argv,
                 std::ostream& out, std::ostream& err) {
  CLI::App app{
      "Plumex: 3-D transport of a dissolved contaminant from a rectangular patch source.\n"
      "Run jobs without a prompt, and export, plot, summarise and check their results.",
      "plumex"};
  app.set_version_flag("--version", std::string("plumex ") + plumex::version());
  app.require_subcommand(1);
  Invocation inv{out, err, commandLine(argc, argv)};
  std::vector<std::pair<const CLI::App*, const char*>> standIns;
  for (const Subcommand& s : subcommands) {
    if (s.add != nullptr) {
      s.add(app, inv);
      continue;
    }
    // Whatever follows a stand-in's name is its executable's to read:
    // taken as it is, help included.
    CLI::App* standIn = app.add_subcommand(s.name, s.description);
    standIn->prefix_command()->set_help_flag();
    standIns.emplace_back(standIn, s.executable);
  }
  for (const Subcommand& s : subcommands) {
    const std::string_view name = s.name;
    if (s.add != nullptr &&
        (name == "check" || name == "export" || name == "info" || name == "plot" || name == "report")) {
      app.get_subcommand(s.name)->get_option("JOB")->transform(CLI::Validator(jobStem, ""));
    }
  }

  std::exception_ptr failure;
  try {
    app.parse(argc, argv);
    out.flush();
  } catch (...) {
    failure = std::current_exception();
  }
  // A stand-in named, the whole command line is its executable's, whatever
  // the parse here made of it: its messages and statuses are the command's.
  for (const auto& [standIn, executable] : standIns) {
    if (standIn->parsed()) return handOver(executable, argc, argv, out, err);
  }
  return failure ? statusOf(app, failure, say, out, err) : inv.status;
}

}  // namespace plumex::cli
