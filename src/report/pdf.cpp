#include "report/pdf.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tooling/failure.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::report {
namespace fs = std::filesystem;
namespace {

// How long a print may take: a report of many figures prints in seconds.
constexpr int kPrintMilliseconds = 300'000;

// Runs `arguments` with no shell, its output and errors discarded; the exit
// status, or -1 when it could not be started, did not end normally or was
// stopped after kPrintMilliseconds.
int runQuietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // A browser that hangs (a profile it cannot lock, a page that never ends
  // loading) is stopped: the report must not wait for ever.
  int status = 0;
  for (int waited = 0;; waited += 50) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return -1;
    if (waited >= kPrintMilliseconds) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    usleep(50'000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A browser profile of its own, so that printing touches none of the user's.
struct ScratchProfile {
  fs::path path;
  ScratchProfile() {
    std::string pattern = (fs::temp_directory_path() / "plumex-chromium-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) tooling::ioFailure("cannot make a browser profile in " + pattern);
    path = pattern;
  }
  ~ScratchProfile() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

void writePdf(const std::string& html, const std::string& pdf, const std::string& chromium) {
  if (access(chromium.c_str(), X_OK) != 0) {
    tooling::ioFailure("cannot write " + pdf + ": Chromium is not installed (" + chromium +
                       "); install the package chromium (apt-get install chromium)");
  }
  tooling::WholeFile file(pdf, tooling::Content::pdf);
  const ScratchProfile profile;
  const int status =
      runQuietly({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--no-pdf-header-footer", "--user-data-dir=" + profile.path.string(),
                  "--print-to-pdf=" + fs::absolute(file.path()).string(), "file://" + fs::absolute(html).string()});
  if (status != 0) {
    tooling::ioFailure("cannot write " + pdf + ": " + chromium + " failed to print " + html +
                       (status < 0 ? "" : " (exit status " + std::to_string(status) + ")"));
  }
  file.commit();
}

}  // namespace plumex::report
