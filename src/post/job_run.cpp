#include "post/job_run.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "driver/input_file.hpp"
#include "driver/run_entry.hpp"
#include "plumex/plumex.hpp"
#include "post/input_warnings.hpp"
#include "post/provenance.hpp"
#include "records/run_stop.hpp"
#include "records/text_input.hpp"

namespace plumex::post {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The files of a run, in the order they are listed and moved.
constexpr const char* kResultExtensions[] = {".LST", ".OBS", ".CNF", ".MSH", ".ASC", ".UCN", ".run.json"};

const Program& programNumbered(int n) {
  static const Program* const programs[] = {&PLUMEX1, &PLUMEX2, &PLUMEX3, &PLUMEX4};
  if (n < 1 || n > 4) throw CommandFailure(USAGESTATUS, "--program must be 1, 2, 3 or 4");
  return *programs[n - 1];
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CommandFailure(USAGESTATUS, path.string() + ": cannot read the input file");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The values as the program reads them, when it can (the run reports it otherwise).
std::optional<ProblemData> valuesRead(const std::string& bytes, const fs::path& input, const Program& program) {
  try {
    records::TextInput in = records::TextInput::fromBytes(bytes, input.string());
    return readInputFile(in, program);
  } catch (const records::RunStop&) {
    return std::nullopt;
  }
}

void warn(const fs::path& input, const ProblemData& problem, const std::string& bytes, const Program& program,
          std::ostream& out) {
  std::vector<InputWarning> all = unreadValues(bytes, problem, program);
  const std::vector<InputWarning> unusual = unusualValues(problem, program);
  all.insert(all.end(), unusual.begin(), unusual.end());
  for (const InputWarning& w : all) {
    out << "plumex: warning: " << input.string();
    if (w.record > 0) out << ':' << w.record;
    out << ": " << w.text << '\n';
  }
  out.flush();
}

// The number of console records a run shows: one per output time and per node
// of each distribution time (a rough count, for the percentage).
double progressRecords(const ProblemData& p) {
  const auto count = [](double from, double to, double step) {
    return step > 0 && to >= from ? std::floor((to - from) / step + 1e-9) + 1 : 1.0;
  };
  double n = p.NOBS > 0 ? count(p.tMIN, p.tMAX, p.DELt) : 0;
  if (p.NTIMES > 0) n += p.NTIMES * count(p.XMIN, p.XMAX, p.DX) * count(p.YMIN, p.YMAX, p.DY) * count(p.ZMIN, p.ZMAX, p.DZ);
  return std::max(n, 1.0);
}

// One updating line: the job, the share of its progress records shown so far
// and the time since the start.
class ProgressLine {
 public:
  ProgressLine(std::ostream& out, std::string job, double total, Clock::time_point start)
      : out_(out), job_(std::move(job)), total_(total), start_(start) {}
  void records(std::string_view bytes) {
    seen_ += static_cast<double>(std::count(bytes.begin(), bytes.end(), '\r'));
    const Clock::time_point now = Clock::now();
    if (now - shown_ < std::chrono::milliseconds(200)) return;
    shown_ = now;
    const double percent = std::min(99.0, std::floor(100 * seen_ / total_));
    char text[160];
    std::snprintf(text, sizeof text, "\rplumex: running %s: %3.0f%%  %.1f s ", job_.c_str(), percent,
                  std::chrono::duration<double>(now - start_).count());
    out_ << text << std::flush;
    width_ = std::max(width_, std::string_view(text).size());
  }
  void clear() {
    if (width_ > 0) out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  }

 private:
  std::ostream& out_;
  std::string job_;
  double total_, seen_ = 0;
  Clock::time_point start_, shown_{};
  std::size_t width_ = 0;
};

// A run's temporary folder holds the file .lock, locked (flock) for as long as
// the run lives, so that a later run of the job can tell a folder left by a
// run killed outright (SIGKILL, a power cut) from one still in use. The lock
// is taken on a file of another name and renamed into place, so that a .lock
// anyone can see is already locked.
constexpr const char* kLockName = ".lock";

class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) {
    const fs::path taking = folder / ".lock-taking";
    fd_ = ::open(taking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0 && (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::rename(taking.c_str(), (folder / kLockName).c_str()) != 0)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// Removes the job's temporary folders whose lock nobody holds: what runs that
// were killed before they could clean up left behind.
void removeAbandonedRunFolders(const fs::path& dir, const std::string& stem) {
  const std::string prefix = "." + stem + ".run-";
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix) || !entry.is_directory(ec)) continue;
    const int fd = ::open((entry.path() / kLockName).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;  // no lock yet (or from an older version): not ours to judge
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned) fs::remove_all(entry.path(), ec);
    ::close(fd);
  }
}

fs::path makeRunFolder(const fs::path& dir, const std::string& stem) {
  std::string pattern = (dir / ("." + stem + ".run-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    throw CommandFailure(IOFAILURESTATUS, "cannot create a temporary folder in " + (dir.empty() ? "." : dir.string()) + ": " +
                                              std::strerror(errno));
  }
  return pattern;
}

// The message of a failed run, naming the job's own files rather than the
// temporary folder's; the files it wrote are kept in STEM.failed.
[[noreturn]] void failRun(const RunOutcome& outcome, const fs::path& folder, const fs::path& dir,
                          const std::string& stem) {
  std::string message = outcome.message.substr(0, outcome.message.find('\r'));
  constexpr std::string_view kReport = "Input/output error: ";
  if (outcome.inputUnreadable && message.starts_with(kReport)) message.erase(0, kReport.size());
  const std::string temporary = (folder / stem).string(), own = (dir / stem).lexically_normal().string();
  for (std::size_t at; (at = message.find(temporary)) != std::string::npos;) message.replace(at, temporary.size(), own);
  const fs::path failed = dir / (stem + ".failed");
  std::error_code ec;
  fs::remove(folder / kLockName, ec);
  fs::remove_all(failed, ec);
  fs::rename(folder, failed, ec);
  if (ec) fs::remove_all(folder, ec);
  const std::string kept = ec ? "" : "; what this run wrote is in " + failed.lexically_normal().string();
  int status = outcome.end == RunEnd::Refused || outcome.inputUnreadable ? REFUSEDSTATUS : IOFAILURESTATUS;
  std::string what = status == REFUSEDSTATUS ? "the job was refused: " : "the run failed: ";
  if (outcome.end == RunEnd::Interrupted) status = outcome.programStatus, what = "the run was ";
  throw CommandFailure(status, own + ".INP: " + what + message + "; earlier results are untouched" + kept);
}

// Moves the complete set into place: files of an earlier run that this one did
// not write go first, so that no mixed set remains.
void moveIntoPlace(const fs::path& folder, const fs::path& dir, const std::string& stem,
                   std::vector<WrittenFile>& files) {
  try {
    for (const char* extension : kResultExtensions) {
      const bool written = fs::exists(folder / (stem + extension));
      if (!written) fs::remove(dir / (stem + extension));
    }
    for (WrittenFile& f : files) {
      const fs::path target = dir / f.path.filename();
      fs::rename(f.path, target);
      f.path = target;
    }
    fs::remove_all(folder);
    fs::remove_all(dir / (stem + ".failed"));
  } catch (const fs::filesystem_error& e) {
    throw CommandFailure(IOFAILURESTATUS, "cannot move the results into " + dir.string() + ": " + e.code().message());
  }
}

std::vector<WrittenFile> describeResults(const fs::path& folder, const std::string& stem) {
  std::vector<WrittenFile> files;
  for (const char* extension : kResultExtensions) {
    const fs::path path = folder / (stem + extension);
    if (!fs::exists(path)) continue;
    files.push_back({path, fs::file_size(path), fileSha256(path)});
  }
  return files;
}

// The run has finished in `folder`: the provenance record is written beside
// the results and the whole set moved into place.
RunSummary finishRun(const RunRequest& request, const Program& program, const fs::path& input,
                     const std::optional<ProblemData>& values, const fs::path& folder, const fs::path& dir,
                     const std::string& stem, Clock::time_point start) {
  RunSummary summary;
  summary.files = describeResults(folder, stem);
  Provenance record;
  record.version = plumex::version();
  record.date = utcNow();
  record.commandLine = request.commandLine;
  record.status = "finished";
  record.program = program.number;
  record.input = input.string();
  record.inputSha256 = fileSha256(input);
  if (!request.jobFile.empty()) {
    record.jobFile = request.jobFile.string();
    record.jobFileSha256 = fileSha256(request.jobFile);
  }
  record.derived = request.derived;
  if (values) record.values = *values;
  for (const WrittenFile& f : summary.files) record.outputs.push_back({f.path.filename().string(), f.bytes, f.sha256});
  summary.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  record.seconds = summary.seconds;
  const fs::path json = folder / (stem + ".run.json");
  {
    std::ofstream out(json, std::ios::binary);
    out << provenanceJson(record);
    if (!out.flush()) throw CommandFailure(IOFAILURESTATUS, "cannot write " + (dir / json.filename()).string());
  }
  summary.files.push_back({json, fs::file_size(json), fileSha256(json)});
  moveIntoPlace(folder, dir, stem, summary.files);
  return summary;
}

}  // namespace

RunSummary runJob(const RunRequest& request, std::ostream& warnings, std::ostream& progress) {
  const Clock::time_point start = Clock::now();
  const Program& program = programNumbered(request.program);
  fs::path input = request.input;
  if (!fs::exists(input) && input.extension() != ".INP") input += ".INP";
  if (!fs::is_regular_file(input)) throw CommandFailure(USAGESTATUS, request.input.string() + ": no such input file");
  const std::string stem = input.stem().string();
  const fs::path dir = input.parent_path();  // empty: the current folder
  const std::string bytes = readBytes(input);

  const std::optional<ProblemData> values = valuesRead(bytes, input, program);
  if (values) warn(input, *values, bytes, program, warnings);

  removeAbandonedRunFolders(dir, stem);
  const fs::path folder = makeRunFolder(dir, stem);
  const FolderLock lock(folder);
  std::optional<ProgressLine> line;
  if (request.progress) line.emplace(progress, stem, values ? progressRecords(*values) : 1.0, start);
  RunOutcome outcome;
  try {
    fs::copy_file(input, folder / (stem + ".INP"));
    outcome = runWithoutPrompt(program, (folder / stem).string(), [&](std::string_view b) {
      if (line) line->records(b);
    });
  } catch (const fs::filesystem_error& e) {
    fs::remove_all(folder);
    throw CommandFailure(IOFAILURESTATUS, "cannot copy " + input.string() + ": " + e.code().message());
  }
  if (line) line->clear();
  if (outcome.end != RunEnd::Finished) failRun(outcome, folder, dir, stem);

  try {
    return finishRun(request, program, input, values, folder, dir, stem, start);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    throw;
  }
}

}  // namespace plumex::post
