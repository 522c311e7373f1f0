// plumex fit as a process of its own, over an earlier results folder: on a
// full disk (a file-size limit) and when interrupted or killed part way, the
// earlier folder stays byte for byte as it was, the status says what
// happened, and the next run leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "project_folder.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::fit {
namespace {

using testing::ProjectFolder;

#ifdef PLUMEX_COMMAND

// A child `plumex fit ARGUMENTS` in `folder`; standard error through a pipe
// (not a file, which a file-size limit would cut).
struct Child {
  pid_t pid = -1;
  int errors = -1;
};

Child start(const ProjectFolder& p, const std::vector<std::string>& arguments, rlim_t fileSizeLimit = RLIM_INFINITY) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    if (::chdir(p.path.c_str()) != 0) ::_exit(126);
    if (fileSizeLimit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>("plumex"), const_cast<char*>("fit")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PLUMEX_COMMAND, argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  return {pid, pipeEnds[0]};
}

struct Ending {
  int status;  // as a shell reports it: 128 + n for a process ended by signal n
  std::string errors;
};

Ending finish(const Child& child) {
  std::string errors;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.errors, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    errors.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(child.errors);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), errors};
}

Ending run(const ProjectFolder& p, const std::vector<std::string>& arguments, rlim_t fileSizeLimit = RLIM_INFINITY) {
  return finish(start(p, arguments, fileSizeLimit));
}

// The temporaries of the results folder "out" in the project folder.
std::vector<std::string> temporaries(const ProjectFolder& p) {
  std::vector<std::string> found;
  for (const std::string& name : p.names())
    if (tooling::isTemporaryName(name, "out")) found.push_back(name);
  return found;
}

const std::vector<std::string> kFit = {"wells.fit.toml", "--out", "out", "-q", "--threads", "1"};
const std::vector<std::string> kProject = {"WELLS.INP", "earlier.toml", "out", "wells.fit.toml",
                                           "wells_monitoring.csv"};

// The project with an earlier results folder "out" that differs from what
// wells.fit.toml gives (two starts instead of six).
void withEarlierResults(ProjectFolder& p) {
  p.copy({"WELLS.INP", "wells.fit.toml", "wells_monitoring.csv"});
  std::string earlier = p.read("wells.fit.toml");
  earlier.replace(earlier.find("starts = 6"), 10, "starts = 2");
  p.write("earlier.toml", earlier);
  ASSERT_EQ(run(p, {"earlier.toml", "--out", "out", "-q", "--threads", "1"}).status, 0);
}

// The fit's files grow from a few hundred bytes (the CSV files) to some tens
// of kilobytes (the figures): limits between them fail a different file. A
// file of numbers that fails leaves the earlier results; a figure that fails
// is drawn after the numbers are in place, and leaves them without figures.
TEST(FitProcess, FullDiskLeavesTheEarlierResultsOrTheNumbers) {
  ProjectFolder p("full_disk");
  ASSERT_NO_FATAL_FAILURE(withEarlierResults(p));
  const auto earlier = p.snapshot("out");
  std::vector<std::string> withoutFigures = kFit;
  withoutFigures.push_back("--no-figures");
  ASSERT_EQ(run(p, withoutFigures).status, 0);
  const auto numbers = p.snapshot("out");
  ASSERT_EQ(numbers.size(), 5u);  // .plumex-results, WELLS_fit.INP, estimates.csv, report.txt, residuals.csv
  ASSERT_EQ(run(p, {"earlier.toml", "--out", "out", "-q", "--threads", "1"}).status, 0);
  ASSERT_EQ(p.snapshot("out"), earlier);
  struct Level {
    rlim_t bytes;
    const char* message;
    const std::map<std::string, std::string>& left;
  };
  const Level levels[] = {
      {0, "plumex: cannot write out/estimates.csv: File too large\n", earlier},
      {1200, "plumex: cannot write out/report.txt: File too large\n", earlier},
      {30000,
       "plumex: cannot write out/fit_breakthrough.png: the PNG file is incomplete (no end chunk); the results "
       "without figures are in out\n",
       numbers},
  };
  for (const Level& level : levels) {
    SCOPED_TRACE(level.bytes);
    const Ending e = run(p, kFit, level.bytes);
    EXPECT_EQ(e.status, 4);
    EXPECT_EQ(e.errors, level.message);
    EXPECT_EQ(p.snapshot("out"), level.left);
    EXPECT_EQ(p.names(), kProject);
  }
}

// SIGINT and SIGTERM while the libraries start and while the starts are
// solved, SIGKILL while the temporary folder is being made: the earlier folder
// is untouched, and what a killed writer left is gone after the next run.
TEST(FitProcess, InterruptedOrKilledLeavesTheEarlierResults) {
  ProjectFolder p("killed");
  ASSERT_NO_FATAL_FAILURE(withEarlierResults(p));
  const auto earlier = p.snapshot("out");
  struct Moment {
    int signal;
    bool whileSolving;  // once the temporary folder is there; else 20 ms after the start
  };
  const Moment moments[] = {{SIGINT, false}, {SIGINT, true}, {SIGTERM, false}, {SIGTERM, true}, {SIGKILL, true}};
  for (const Moment& m : moments) {
    SCOPED_TRACE(std::string(::strsignal(m.signal)) + (m.whileSolving ? " while solving" : " at the start"));
    const std::vector<std::string> before = temporaries(p);
    const Child child = start(p, kFit);
    if (m.whileSolving) {
      // A ".part-" temporary is locked by its writer; a new one is this run's.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      auto isNew = [&] {
        for (const std::string& name : temporaries(p))
          if (name.find(".part-") != std::string::npos && std::find(before.begin(), before.end(), name) == before.end())
            return true;
        return false;
      };
      while (!isNew() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child.pid, m.signal);
    const Ending e = finish(child);
    EXPECT_EQ(e.status, 128 + m.signal);
    if (m.whileSolving && m.signal != SIGKILL) {
      EXPECT_EQ(e.errors, std::string("\nplumex: interrupted (") + (m.signal == SIGINT ? "SIGINT" : "SIGTERM") + ")\n");
    }
    EXPECT_EQ(p.snapshot("out"), earlier);
  }
  EXPECT_FALSE(temporaries(p).empty());  // the killed run's folder, which nothing removed yet
  const Ending next = run(p, kFit);
  EXPECT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(p.names(), kProject);
  EXPECT_NE(p.snapshot("out"), earlier);
}

#else
TEST(FitProcess, NeedsTheCommand) { GTEST_SKIP() << "plumex fit is not built"; }
#endif

}  // namespace
}  // namespace plumex::fit
