// The command as three executables: plumex answers --version, --help and
// usage alone, and puts plumex-light (run, new, info, check) or plumex-full
// (the rest) in its place. What each call loads is read from the dynamic
// loader's own account (LD_DEBUG=libs); what plumex says is compared with
// what plumex-full, which has every subcommand, says for the same arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

// The libraries of the products that draw (PLplot), map (GDAL), share work
// over ranks (Open MPI) and fit (Ceres, with glog and CHOLMOD under it).
const char* const kHeavyLibraries[] = {"libgdal.so", "libplplot", "libmpi", "libceres", "libglog", "libcholmod"};

class LightCommand : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    ASSERT_EQ(plumex("new JOB --program 1"), 0) << err;
    ASSERT_EQ(plumex("run JOB.toml --quiet"), 0) << err;
  }

  // The heavy libraries the loader opened for `plumex ARGUMENTS`.
  std::vector<std::string> heavyLoaded(const std::string& arguments) {
    shell(root, "LD_DEBUG=libs '" PLUMEX_BIN_DIR "/plumex' " + arguments);
    EXPECT_NE(err.find("calling init: "), std::string::npos) << "no account of the loader's: " << err;
    std::vector<std::string> loaded;
    for (const char* library : kHeavyLibraries) {
      if (err.find(library) != std::string::npos) loaded.push_back(library);
    }
    return loaded;
  }

  // Status, output and error stream of `EXECUTABLE ARGUMENTS` in the root folder.
  std::string said(const char* executable, const std::string& arguments) {
    const int status = shell(root, std::string("'" PLUMEX_BIN_DIR "/") + executable + "' " + arguments);
    return "status " + std::to_string(status) + "\nout:\n" + out + "err:\n" + err;
  }
};

TEST_F(LightCommand, LoadsNoLibraryOfTheProductsItDoesNotRun) {
  for (const char* arguments : {"--version", "--help", "new OTHER --program 2", "run JOB.toml --quiet", "info JOB",
                                "check JOB", "frobnicate"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(heavyLoaded(arguments), std::vector<std::string>{});
  }
  // The account is read right: the products that draw, map and fit load theirs.
  for (const char* arguments : {"plot JOB", "export JOB --gis", "fit --help"}) {
    SCOPED_TRACE(arguments);
    const std::vector<std::string> loaded = heavyLoaded(arguments);
    EXPECT_GE(loaded.size(), 3u) << err.substr(0, 2000);
  }
}

// Help, version and every usage failure are plumex-full's to the byte, and
// so is what a subcommand handed over says.
TEST_F(LightCommand, SaysWhatTheWholeCommandSays) {
  for (const char* arguments : {"",
                                "--help",
                                "-h",
                                "--version",
                                "frobnicate",
                                "--frobnicate",
                                "--help plot",
                                "--version fit",
                                "run --help",
                                "run",
                                "info --help",
                                "info JOB --above",
                                "check JOB.nc --tol 0",
                                "new --help",
                                "plot --help",
                                "plot",
                                "export --gis",
                                "report --help",
                                "mc --help",
                                "fit --help",
                                "mc MISSING.toml",
                                "plot JOB --frobnicate"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(said("plumex", arguments), said("plumex-full", arguments));
  }
}

// A signal that comes while plumex hands its process over (blocked from
// before it started here, as if it came then) is taken by the handler of the
// executable that goes on: its line, and the process ends by the signal.
TEST_F(LightCommand, AnInterruptDuringTheHandOverIsHandled) {
  for (const std::vector<std::string> arguments :
       {std::vector<std::string>{"info", "JOB"}, std::vector<std::string>{"plot", "JOB"}}) {
    SCOPED_TRACE(arguments[0]);
    std::vector<std::string> words{PLUMEX_BIN_DIR "/plumex"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string errName = (root / "err.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int e = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      sigset_t interrupt;
      ::sigemptyset(&interrupt);
      ::sigaddset(&interrupt, SIGINT);
      if (e < 0 || ::dup2(e, 2) < 0 || ::chdir(root.c_str()) != 0 ||
          ::sigprocmask(SIG_BLOCK, &interrupt, nullptr) != 0 || ::raise(SIGINT) != 0) {
        ::_exit(126);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(readFile(root / "err.txt"), "\nplumex: interrupted (SIGINT)\n");
  }
}

// Without the executable to hand over to (plumex copied away alone), one line
// naming it, and the status of a file the system could not read.
TEST_F(LightCommand, SaysWhichExecutableIsMissing) {
  fs::create_directory(root / "bin");
  fs::copy_file(PLUMEX_BIN_DIR "/plumex", root / "bin" / "plumex");
  EXPECT_EQ(shell(root, "'" + (root / "bin" / "plumex").string() + "' plot JOB"), 4);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "plumex: cannot start " + (root / "bin" / "plumex-full").string() + ": No such file or directory\n");
  EXPECT_EQ(shell(root, "'" + (root / "bin" / "plumex").string() + "' --version"), 0);
  EXPECT_EQ(out, "plumex " PLUMEX_PROJECT_VERSION "\n");
}

}  // namespace
}  // namespace plumex::test
