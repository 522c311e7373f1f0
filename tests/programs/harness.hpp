// End-to-end harness: runs a program binary in a scratch folder of its own, with
// the job answer as its standard input, and captures the console bytes and the
// exit status.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plumex::test {

namespace fs = std::filesystem;

// A fresh temporary folder, removed with everything in it at the end of the test.
// The program runs in work(); its console input and output live beside it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "plumex-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directory(work());
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  fs::path root() const { return root_; }
  fs::path work() const { return root_ / "work"; }

  void write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(work() / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(const std::string& name) const { return readBytes(work() / name); }
  bool exists(const std::string& name) const { return fs::exists(work() / name); }
  // Names of the files in the work folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  fs::path root_;
};

struct ProgramRun {
  int status = -1;      // exit status; -1 when the program did not exit normally
  std::string console;  // every byte written to standard output
};

inline fs::path programPath(int number) { return fs::path(PLUMEX_BIN_DIR) / ("plumex" + std::to_string(number)); }

// Starts plumexN in dir.work() with `input` as standard input (the job answer
// and its line end, exactly as given), files limited to `fileSize` bytes and
// memory to `addressSpace` bytes. A run
// using more than a minute of CPU time, or two minutes in all, is killed, so a
// program that loops or blocks fails the test instead of hanging it.
inline pid_t startPlumex(int number, const ScratchDir& dir, std::string_view input, rlim_t fileSize = RLIM_INFINITY,
                         rlim_t addressSpace = RLIM_INFINITY) {
  const std::string program = programPath(number).string();
  const std::string work = dir.work().string();
  const std::string inPath = (dir.root() / "console.in").string();
  const std::string outPath = (dir.root() / "console.out").string();
  {
    std::ofstream in(inPath, std::ios::binary);
    in.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const rlimit cpu{60, 60};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::alarm(120);
    const int in = ::open(inPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::chdir(work.c_str()) != 0) ::_exit(127);
    const rlimit size{fileSize, fileSize};
    if (fileSize != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &size);
    const rlimit memory{addressSpace, addressSpace};
    if (addressSpace != RLIM_INFINITY) ::setrlimit(RLIMIT_AS, &memory);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Waits for a run started by startPlumex.
inline ProgramRun waitPlumex(pid_t pid, const ScratchDir& dir) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProgramRun run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.console = ScratchDir::readBytes(dir.root() / "console.out");
  return run;
}

inline ProgramRun runPlumex(int number, const ScratchDir& dir, std::string_view input, rlim_t fileSize = RLIM_INFINITY,
                            rlim_t addressSpace = RLIM_INFINITY) {
  return waitPlumex(startPlumex(number, dir, input, fileSize, addressSpace), dir);
}

// The console bytes of the start-up steps: banner, an empty record, the prompt,
// and the new line after the answer.
inline std::string startupConsole(int number) {
  return "\rPlumex" + std::to_string(number) + " - Verodyne from a Patch Source. Quorwen. Ver. 2.01\r\n" +
         "\r\nINPUT JOBID FOR FILE SPECIFICATION: \r\n";
}

// Text records: each line followed by carriage return and line feed.
inline std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace plumex::test
