#include "run/job_run.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "plumex/plumex.hpp"
#include "plumex/run.hpp"
#include "plumex/warnings.hpp"
#include "run/provenance.hpp"
#include "run/site_tables.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"
#include "tooling/progress_line.hpp"
#include "tooling/whole_files.hpp"

namespace plumex::post {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The program's files and the results file, in the order they are listed and
// (after the record) put in place.
constexpr const char* kOutputExtensions[] = {".LST", ".OBS", ".CNF", ".MSH", ".ASC", ".UCN", ".nc"};
constexpr const char* kResultsExtension = ".nc";
constexpr const char* kRecordExtension = ".run.json";
// A site job's tables (run/site_tables.hpp), named apart from the tables that
// other commands write beside a job (JOB_wells.csv of plumex info).
constexpr const char* kWellsTable = ".wells.csv";
constexpr const char* kPlanesTable = ".planes.csv";
// The kind of JOB.failed, named by its marker: only such a folder is replaced.
constexpr const char* kFailedRunKind = "failed runs of plumex run";

// The program --program names; a number that names none is a usage failure.
int requestedProgram(int n) {
  if (n < 1 || n > 4) tooling::usageFailure("--program must be 1, 2, 3 or 4");
  return n;
}

// Where the job is: its folder (empty for the current one), its stem, its input
// file, and the file that names the job in messages (a TOML job's own).
struct JobPlace {
  fs::path dir;
  std::string stem;
  fs::path input, shown;
  bool inputIsResult = false;  // a TOML job's JOB.INP goes into place with the results
  fs::path at(const std::string& extension) const { return dir / (stem + extension); }
};

JobPlace placeOf(const RunRequest& request) {
  JobPlace place;
  place.input = request.input;
  place.inputIsResult = request.inputText.has_value();
  std::error_code ec;
  if (!place.inputIsResult && !fs::exists(place.input, ec) && place.input.extension() != ".INP") place.input += ".INP";
  place.stem = place.input.stem().string();
  place.dir = place.input.parent_path();
  place.shown = (place.inputIsResult ? request.jobFile : place.input).lexically_normal();
  return place;
}

// Writes `bytes` as the new file `path`; a failure names `shown`.
void writeBytes(const fs::path& path, std::string_view bytes, const std::string& shown) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) tooling::ioFailure("cannot write " + shown + ": " + std::strerror(errno));
  int error = 0;
  while (!bytes.empty() && error == 0) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) tooling::ioFailure("cannot write " + shown + ": " + std::strerror(error));
}

// Before any work: each name of the set holds a file or nothing, and JOB.failed
// is a failed run's folder or nothing; plumex replaces nothing else (status 2).
void checkPlaces(const JobPlace& place) {
  for (const char* extension : kOutputExtensions) tooling::checkReplaceableFile(place.at(extension));
  tooling::checkReplaceableFile(place.at(kRecordExtension));
  if (place.inputIsResult) tooling::checkReplaceableFile(place.input);
  const fs::path failed = place.at(".failed");
  try {
    tooling::checkReplaceableFolder(failed, kFailedRunKind);
  } catch (const tooling::Failure&) {
    tooling::usageFailure(failed.string() +
                          ": not replaced: it is not the folder of a failed run of plumex run (it has no " +
                          tooling::RESULTSMARKER + "), where this run would keep what it wrote; move it away");
  }
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

void warn(const fs::path& input, const Job& job, const std::string& bytes, std::ostream& out) {
  std::vector<InputWarning> all = inputFileWarnings(bytes, job);
  const std::vector<InputWarning> unusual = valueWarnings(job);
  all.insert(all.end(), unusual.begin(), unusual.end());
  for (const InputWarning& w : all) {
    out << "plumex: warning: " << input.string();
    if (w.record > 0) out << ':' << w.record;
    out << ": " << w.text << '\n';
  }
  out.flush();
}

// The progress line of a run: the job, the share of its progress records
// shown so far and the time since the start.
class RunProgress {
 public:
  RunProgress(std::ostream& out, bool shown, std::string job, Clock::time_point start)
      : line_(out, shown), job_(std::move(job)), start_(start) {}
  bool shown() const { return line_.shown(); }
  void records(double seen, double total) {
    line_.update([this, seen, total] {
      const double percent = std::min(99.0, std::floor(100 * seen / total));
      char text[160];
      std::snprintf(text, sizeof text, "plumex: running %s: %3.0f%%  %.1f s ", job_.c_str(), percent,
                    std::chrono::duration<double>(Clock::now() - start_).count());
      return std::string(text);
    });
  }
  void clear() { line_.clear(); }

 private:
  tooling::ProgressLine line_;
  std::string job_;
  Clock::time_point start_;
};

// The set goes into place file by file. Each file takes its name in the job's
// folder by an exchange of names with the earlier file (renameat2,
// RENAME_EXCHANGE), which puts the earlier one into the run's folder, or, where
// there is none, by a rename that replaces nothing. The earlier files that the
// run did not write go into the run's folder too, and leave with it. A step
// that fails undoes the ones before it, in reverse order, so that the earlier
// set is in place as it was: exchanges, unlike a rename over the earlier file,
// can be undone. A kill part way cannot be undone; the record goes first, so a
// set left mixed holds a record that its other files do not match, which the
// readers refuse (checkResultSet).
class SetMove {
 public:
  SetMove(fs::path folder, fs::path dir) : folder_(std::move(folder)), dir_(std::move(dir)) {}

  void putInPlace(const std::string& name) {
    const fs::path target = dir_ / name, made = folder_ / name;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) fail(name, std::strerror(errno));
      rename(made, target, name);
      done_.push_back({Kind::movedIn, name, name});
      return;
    }
    if (!S_ISREG(st.st_mode)) fail(name, "it is no longer a file plumex wrote");
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      done_.push_back({Kind::exchanged, name, name});
      return;
    }
    if (errno != EINVAL && errno != ENOSYS) fail(name, std::strerror(errno));
    // A file system without exchanges: the earlier file steps aside first.
    takeAway(name, name + ".earlier");
    rename(made, target, name);
    done_.push_back({Kind::movedIn, name, name});
  }

  // The earlier file `name`, which the run did not write, goes into the run's folder as `kept`.
  void takeAway(const std::string& name, const std::string& kept) {
    const fs::path target = dir_ / name;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return;
      fail(name, std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) fail(name, "it is no longer a file plumex wrote");
    rename(target, folder_ / kept, name);
    done_.push_back({Kind::movedOut, name, kept});
  }

  // Puts back what the steps so far changed; false when some step could not be undone.
  bool undo() noexcept {
    bool whole = true;
    for (auto step = done_.rbegin(); step != done_.rend(); ++step) {
      const fs::path inPlace = dir_ / step->name, inFolder = folder_ / step->kept;
      int result = 0;
      switch (step->kind) {
        case Kind::exchanged:
          result = ::renameat2(AT_FDCWD, inFolder.c_str(), AT_FDCWD, inPlace.c_str(), RENAME_EXCHANGE);
          break;
        case Kind::movedIn: result = ::rename(inPlace.c_str(), inFolder.c_str()); break;
        case Kind::movedOut: result = ::rename(inFolder.c_str(), inPlace.c_str()); break;
      }
      whole = whole && result == 0;
    }
    done_.clear();
    return whole;
  }

 private:
  enum class Kind { exchanged, movedIn, movedOut };
  struct Step {
    Kind kind;
    std::string name, kept;  // its name in place, and in the run's folder
  };

  [[noreturn]] void fail(const std::string& name, const std::string& why) {
    tooling::ioFailure("cannot write " + (dir_ / name).string() + ": " + why);
  }
  // A rename that replaces nothing (where the file system can say so).
  void rename(const fs::path& from, const fs::path& to, const std::string& name) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if ((errno != EINVAL && errno != ENOSYS) || ::rename(from.c_str(), to.c_str()) != 0)
      fail(name, std::strerror(errno));
  }

  fs::path folder_, dir_;
  std::vector<Step> done_;
};

// What a failed run kept: its folder goes into place as JOB.failed. When that
// cannot be done, the folder is removed with the WholeFolder; `needed` (earlier
// files that could not be put back are in it) then tries a plain rename first.
std::string keepFailedRun(tooling::WholeFolder& folder, bool needed = false) {
  const std::string kept = "; what this run wrote is in " + folder.target().lexically_normal().string();
  try {
    folder.commit();
    return kept;
  } catch (const tooling::Failure&) {
    if (needed && ::rename(folder.path().c_str(), folder.target().c_str()) == 0) return kept;
    return "";
  }
}

// The message of a failed run, naming the job's own files rather than the
// temporary folder's; the files it wrote are kept in JOB.failed.
// `message` naming the job's own files rather than the temporary folder's.
std::string ownNames(std::string message, const tooling::WholeFolder& folder, const JobPlace& place) {
  const std::string temporary = (folder.path() / place.stem).string();
  const std::string own = place.at("").lexically_normal().string();
  for (std::size_t at; (at = message.find(temporary)) != std::string::npos;) message.replace(at, temporary.size(), own);
  return message;
}

[[noreturn]] void failRun(const RunError& error, tooling::WholeFolder& folder, const JobPlace& place) {
  std::string message = error.what();
  constexpr std::string_view kReport = "Input/output error: ";  // the programs' heading, said by the status here
  if (message.starts_with(kReport)) message.erase(0, kReport.size());
  message = ownNames(std::move(message), folder, place);
  const std::string kept = keepFailedRun(folder);
  using Kind = RunError::Kind;
  int status =
      error.kind() == Kind::refused || error.kind() == Kind::unreadable ? tooling::REFUSEDSTATUS : tooling::IOSTATUS;
  std::string what = status == tooling::REFUSEDSTATUS ? "the job was refused: " : "the run failed: ";
  if (error.kind() == Kind::interrupted) status = error.status(), what = "the run was ";
  throw tooling::Failure(status,
                         place.shown.string() + ": " + what + message + "; earlier results are untouched" + kept);
}

// The set in the run's folder: the program's files (its outputs, for the
// record), and the names of the whole set in the order they go into place.
struct RunSet {
  std::vector<WrittenFile> outputs;
  std::vector<std::string> names;    // the record first, then the listing, ...
  std::vector<std::string> earlier;  // the program's files that this run did not write
};

RunSet describeSet(const fs::path& folder, const JobPlace& place) {
  RunSet set;
  set.names.push_back(place.stem + kRecordExtension);
  for (const char* extension : kOutputExtensions) {
    const std::string name = place.stem + extension;
    const fs::path path = folder / name;
    if (!fs::exists(path)) {
      set.earlier.push_back(name);
      continue;
    }
    set.outputs.push_back({path, fs::file_size(path), fileSha256(path)});
    set.names.push_back(name);
    if (std::string_view(extension) == ".LST" && place.inputIsResult) set.names.push_back(place.stem + ".INP");
  }
  return set;
}

// The site tables that the earlier run's record lists and this run did not
// write: they leave with the earlier set. A file of such a name that no run
// recorded is the user's and stays (as does every table when the earlier
// record cannot be read).
void earlierTables(const JobPlace& place, RunSet& set) {
  std::optional<detail::RecordedSet> recorded;
  try {
    recorded = detail::readRecordedSet(tooling::readRegularFile(place.at(kRecordExtension), "run record"));
  } catch (const tooling::Failure&) {
    return;  // no record, or one not read: nothing is known to be the earlier run's
  }
  if (!recorded) return;
  for (const char* extension : {kWellsTable, kPlanesTable}) {
    const std::string name = place.stem + extension;
    const auto listed = [&name](const detail::ProvenanceFile& f) { return f.name == name; };
    const bool written = std::find(set.names.begin(), set.names.end(), name) != set.names.end();
    if (!written && std::any_of(recorded->outputs.begin(), recorded->outputs.end(), listed))
      set.earlier.push_back(name);
  }
}

// Puts the set in place; a failure part way puts the earlier set back and
// keeps the run's files in JOB.failed.
void moveIntoPlace(tooling::WholeFolder& folder, const JobPlace& place, const RunSet& set) {
  SetMove move(folder.path(), place.dir);
  try {
    for (const std::string& name : set.names) move.putInPlace(name);
    for (const std::string& name : set.earlier) move.takeAway(name, name);
  } catch (const tooling::Failure& e) {
    const bool whole = move.undo();
    const std::string kept = keepFailedRun(folder, !whole);
    throw tooling::Failure(
        e.status(),
        std::string(e.what()) +
            (whole ? "; earlier results are untouched" : "; the earlier results could not all be put back") + kept);
  }
}

// A failed run's folder of an earlier run goes with this run's folder, in one
// rename (a kill leaves nothing half removed in its place).
void removeEarlierFailedRun(const tooling::WholeFolder& folder, const JobPlace& place) {
  std::error_code ec;
  const fs::path failed = place.at(".failed");
  if (!fs::is_directory(fs::symlink_status(failed, ec))) return;
  try {
    tooling::checkReplaceableFolder(failed, kFailedRunKind);
  } catch (const tooling::Failure&) {
    return;  // not ours
  }
  fs::rename(failed, folder.path() / "earlier.failed", ec);
}

// Writes the record of `set` (its files, the time taken) last into the run's
// folder and puts the whole set in place; the record's text is returned and
// the time taken is in `summary`.
std::string recordAndPlace(Provenance& record, const RunSet& set, tooling::WholeFolder& folder, const JobPlace& place,
                           Clock::time_point start, RunSummary& summary) {
  for (const WrittenFile& f : set.outputs) record.outputs.push_back({f.path.filename().string(), f.bytes, f.sha256});
  summary.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  record.seconds = summary.seconds;
  const std::string json = provenanceJson(record);
  try {
    writeBytes(folder.path() / (place.stem + kRecordExtension), json, place.at(kRecordExtension).string());
  } catch (const tooling::Failure& e) {
    throw tooling::Failure(e.status(),
                           std::string(e.what()) + "; earlier results are untouched" + keepFailedRun(folder));
  }
  moveIntoPlace(folder, place, set);
  removeEarlierFailedRun(folder, place);
  return json;
}

// The run's doubles as the results file, beside the programs' files. A write
// that fails leaves no part of it: JOB.failed keeps what the programs wrote.
void writeResults(const Results& results, tooling::WholeFolder& folder, const JobPlace& place) {
  const fs::path made = folder.path() / (place.stem + kResultsExtension);
  try {
    writeResultsFile(results, made);
  } catch (const ResultsError& e) {
    std::string message = e.what();
    const std::string temporary = made.string(), shown = place.at(kResultsExtension).string();
    for (std::size_t at; (at = message.find(temporary)) != std::string::npos;)
      message.replace(at, temporary.size(), shown);
    throw tooling::Failure(tooling::IOSTATUS, message + "; earlier results are untouched" + keepFailedRun(folder));
  }
}

// The run has finished in `folder`: the provenance record is written beside
// the results and the whole set put in place.
RunSummary finishRun(const RunRequest& request, const JobPlace& place, const RunInput& input,
                     tooling::WholeFolder& folder, Clock::time_point start, const Results& results) {
  const std::string_view bytes = input.bytes;
  writeResults(results, folder, place);
  RunSet set = describeSet(folder.path(), place);
  earlierTables(place, set);
  Provenance record;
  record.version = plumex::version();
  record.date = utcNow();
  record.commandLine = request.commandLine;
  record.status = "finished";
  record.program = input.program;
  record.input = place.input.string();
  record.inputSha256 = sha256(bytes);
  if (place.inputIsResult) {
    record.jobFile = request.jobFile.string();
    record.jobFileSha256 = sha256(request.jobFileText);
    record.jobFileText = request.jobFileText;
  }
  record.derived = request.derived;
  record.typed = request.typed;
  if (input.job) record.values = input.job->values;
  RunSummary summary;
  const std::string json = recordAndPlace(record, set, folder, place, start, summary);

  if (place.inputIsResult) summary.files.push_back({place.input, bytes.size(), record.inputSha256});
  for (const WrittenFile& f : set.outputs) summary.files.push_back({place.dir / f.path.filename(), f.bytes, f.sha256});
  summary.files.push_back({place.at(kRecordExtension), json.size(), sha256(json)});
  return summary;
}

// Writes a table of a site job's set into the run's folder when the job has
// rows for it; its name goes into the set.
void writeTable(const std::string& text, bool rows, const std::string& extension, tooling::WholeFolder& folder,
                const JobPlace& place, RunSet& set) {
  if (!rows) return;
  const std::string name = place.stem + extension;
  const fs::path path = folder.path() / name;
  try {
    writeBytes(path, text, place.at(extension).string());
  } catch (const tooling::Failure& e) {
    throw tooling::Failure(e.status(),
                           std::string(e.what()) + "; earlier results are untouched" + keepFailedRun(folder));
  }
  set.outputs.push_back({path, text.size(), sha256(text)});
  set.names.push_back(name);
}

RunSummary runSiteJob(const RunRequest& request) {
  const Clock::time_point start = Clock::now();
  JobPlace place;
  place.shown = request.jobFile.lexically_normal();
  place.stem = request.jobFile.stem().string();
  place.dir = request.jobFile.parent_path();
  place.input = place.at(".INP");
  place.inputIsResult = true;  // JOB.INP of an earlier run leaves with its set
  checkPlaces(place);
  for (const char* extension : {kWellsTable, kPlanesTable}) tooling::checkReplaceableFile(place.at(extension));
  // Evaluated before anything is made: a refused job leaves no JOB.failed.
  std::optional<Results> results;
  try {
    results = evaluate(*request.site);
  } catch (const JobError& e) {
    tooling::refuse(place.shown.string() + ": the job was refused: " + e.what() + "; earlier results are untouched");
  }
  tooling::WholeFolder folder(place.at(".failed"), kFailedRunKind);
  writeResults(*results, folder, place);
  RunSet set;
  set.names.push_back(place.stem + kRecordExtension);
  const fs::path nc = folder.path() / (place.stem + kResultsExtension);
  set.outputs.push_back({nc, fs::file_size(nc), fileSha256(nc)});
  set.names.push_back(place.stem + kResultsExtension);
  writeTable(wellsTable(*results), !results->wells.empty(), kWellsTable, folder, place, set);
  writeTable(planesTable(*results, request.dischargeUnit), !results->planes.empty(), kPlanesTable, folder, place, set);
  for (const char* extension : kOutputExtensions) {
    if (std::string_view(extension) != kResultsExtension) set.earlier.push_back(place.stem + extension);
  }
  set.earlier.push_back(place.stem + ".INP");
  earlierTables(place, set);

  Provenance record;
  record.version = plumex::version();
  record.date = utcNow();
  record.commandLine = request.commandLine;
  record.status = "finished";
  record.program = request.site->aquifer.program;
  record.input = request.jobFile.string();
  record.inputSha256 = sha256(request.jobFileText);
  record.jobFile = request.jobFile.string();
  record.jobFileSha256 = record.inputSha256;
  record.jobFileText = request.jobFileText;
  record.derived = request.derived;
  record.typed = request.typed;
  record.values = request.site->aquifer.values;
  RunSummary summary;
  const std::string json = recordAndPlace(record, set, folder, place, start, summary);
  for (const WrittenFile& f : set.outputs) summary.files.push_back({place.dir / f.path.filename(), f.bytes, f.sha256});
  summary.files.push_back({place.at(kRecordExtension), json.size(), sha256(json)});
  return summary;
}

}  // namespace

RunSummary runJob(const RunRequest& request, std::ostream& warnings, std::ostream& progress) {
  if (request.site) return runSiteJob(request);
  const Clock::time_point start = Clock::now();
  const int program = requestedProgram(request.program);
  const JobPlace place = placeOf(request);
  // Read once, before anything is made: these bytes are run and recorded, and
  // the job read from them is what the run takes.
  const RunInput input =
      readRunInput(request.inputText ? *request.inputText : tooling::readRegularFile(place.input, "input file"),
                   place.input.string(), program);
  if (input.job) warn(place.shown, *input.job, input.bytes, warnings);

  checkPlaces(place);
  tooling::WholeFolder folder(place.at(".failed"), kFailedRunKind);
  writeBytes(folder.path() / (place.stem + ".INP"), input.bytes, "the run's copy of " + place.input.string());
  RunProgress line(progress, request.progress, place.stem, start);
  RunOptions options;
  options.labels = request.labels;
  if (line.shown()) options.progress = [&line](double seen, double total) { line.records(seen, total); };
  std::optional<Results> results;
  try {
    results = runInputFile(input, folder.path(), place.stem, options);
  } catch (const RunError& e) {
    line.clear();
    failRun(e, folder, place);
  }
  line.clear();
  return finishRun(request, place, input, folder, start, *results);
}

}  // namespace plumex::post
