// The command as a child process of the tests, for what an in-process run
// cannot show: a file-size limit standing for a full disk, a signal at some
// moment of the run, a reader that would block for ever.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "files.hpp"

namespace plumex::test {

struct ChildRun {
  int status = -1;    // the exit status, or -1 when a signal ended it
  int signal = 0;     // the signal that ended it
  bool hung = false;  // it did not end within the time allowed, and was killed
  std::string out, err;
};

struct ChildOptions {
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes a file may reach (SIGXFSZ ignored: a write beyond fails)
  int signal = 0;                        // sent once `when` holds, unless the child has ended
  std::function<bool()> when;            // looked at every millisecond; none: at once
  std::chrono::seconds allowed{60};      // then it is killed and counted as hung
};

// Reads what is in the pipe `fd` now into `text`.
inline void drain(int fd, std::string& text) {
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
}

// Runs `plumex ARGS` in `folder`. Its two streams come through pipes, which
// the file-size limit does not cut.
inline ChildRun runChild(const std::filesystem::path& folder, const std::vector<std::string>& args,
                         const ChildOptions& options = {}) {
  std::vector<std::string> words{PLUMEX_BIN_DIR "/plumex"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int none = ::open("/dev/null", O_RDONLY);
    if (none < 0 || ::chdir(folder.c_str()) != 0) ::_exit(120);
    ::dup2(none, 0), ::dup2(out[1], 1), ::dup2(err[1], 2);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
    if (options.fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  ::close(out[1]), ::close(err[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK), ::fcntl(err[0], F_SETFL, O_NONBLOCK);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  bool signalled = options.signal == 0;
  int wstatus = 0;
  for (;;) {
    drain(out[0], run.out), drain(err[0], run.err);
    if (::waitpid(pid, &wstatus, WNOHANG) == pid) break;
    const auto now = std::chrono::steady_clock::now();
    if (!signalled && (!options.when || options.when())) {
      ::kill(pid, options.signal);
      signalled = true;
    }
    if (now - start > options.allowed) {
      run.hung = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  drain(out[0], run.out), drain(err[0], run.err);
  ::close(out[0]), ::close(err[0]);
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  return run;
}

// Every file under `folder` (in subfolders too) with its bytes: what a test
// compares to see that nothing was lost, changed or left behind. A child that
// still runs may remove a name while it is looked at: that name is left out.
inline std::map<std::string, std::string> folderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = std::filesystem::relative(it->path(), folder, ec).string();
    files[name] = it->is_regular_file(ec) ? readFile(it->path()) : std::string("(not a file)");
  }
  return files;
}

}  // namespace plumex::test
