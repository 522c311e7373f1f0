// A scratch folder for the command's end-to-end tests: programs run through a
// shell in it, with what they print kept for the assertions.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.hpp"

namespace plumex::test {

class CommandFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "plumex-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // A shell command in `folder`; returns the exit status, keeps both streams.
  int shell(const std::filesystem::path& folder, const std::string& command) {
    const std::string line = "cd '" + folder.string() + "' && " + command + " > '" + (root / "out.txt").string() +
                             "' 2> '" + (root / "err.txt").string() + "'";
    const int status = std::system(line.c_str());
    out = readFile(root / "out.txt"), err = readFile(root / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // `plumex ARGUMENTS` in the root folder.
  int plumex(const std::string& arguments) { return shell(root, "'" PLUMEX_BIN_DIR "/plumex' " + arguments); }

  // `plumex ARGUMENTS` started in `folder` without a shell (its pid is the
  // command's own, for signals), its streams kept for `finish`; writes beyond
  // `fileSizeLimit` bytes fail, as on a full disk.
  pid_t start(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
              rlim_t fileSizeLimit = RLIM_INFINITY) {
    std::vector<std::string> words{PLUMEX_BIN_DIR "/plumex"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string outName = (root / "out.txt").string(), errName = (root / "err.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {  // only async-signal-safe calls from here
      const int o = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const struct rlimit limit { fileSizeLimit, fileSizeLimit };
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(folder.c_str()) != 0 ||
          ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ::_exit(126);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }

  // Waits for a child of `start` at most `seconds`: one still running then has
  // hung, is killed and fails the test. Returns the status as a shell gives it
  // (128 + n for signal n) and keeps both streams.
  int finish(pid_t pid, double seconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "plumex did not end within " << seconds << " s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out = readFile(root / "out.txt"), err = readFile(root / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::filesystem::path root;
  std::string out, err;
};

}  // namespace plumex::test
