// Nothing a user has is lost by a Monte Carlo run: a folder that is not an
// earlier results folder is never replaced, a full disk or a kill leaves the
// earlier results as they were and nothing behind, a checkpoint gives only
// blocks that are sound and of the same input, and the readers refuse what is
// not a regular file at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "command_status.hpp"
#include "mc/figures.hpp"
#include "mc/monte_carlo.hpp"
#include "mc_fixture.hpp"

extern char** environ;

namespace plumex::mc {
namespace {

namespace fs = std::filesystem;

// Two varied values, a threshold, SMALL's two wells and grid.
std::string smallRun(int realisations, int seed = 4) {
  return "job = \"SMALL.toml\"\nrealisations = " + std::to_string(realisations) + "\nseed = " + std::to_string(seed) +
         "\nthresholds = [\"5 mg/L\"]\n[parameters]\n"
         "\"source.factor\" = { dist = \"uniform\", min = 0.5, max = 1.5 }\n"
         "\"aquifer.porosity\" = { dist = \"uniform\", min = 0.2, max = 0.4 }\n";
}

// Names in `folder` that begin with `prefix` (the temporaries of a target
// "NAME" begin with ".NAME.").
std::vector<std::string> namesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename().string());
  return names;
}

// A limit on the size of the files this process writes, as a full disk would
// set it; a write beyond it fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t handler_;
};

class McSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* job : {"SMALL.toml", "SMALL.INP"})
      fs::copy_file(fs::path(PLUMEX_TEST_DATA_DIR) / job, folder_ / job);
  }

  // Runs the uncertainty file `file` in-process; keeps what it says.
  int runFile(const fs::path& file, const fs::path& out = {}, const fs::path& checkpoint = {}, bool figures = true) {
    McOptions options;
    options.drawFigures = figures;
    options.file = file;
    options.out = out;
    options.checkpoint = checkpoint;
    options.threads = 1;
    options.progress = McOptions::Progress::never;
    options.quiet = true;
    errors_.str("");
    options.console = &console_;
    options.errors = &errors_;
    return plumex::test::commandStatus(errors_, [&] { runMonteCarlo(options); });
  }
  // Writes U.toml with `text` and runs it.
  int run(const std::string& text, const fs::path& out = {}, const fs::path& checkpoint = {}) {
    test::writeFile(folder_ / "U.toml", text);
    return runFile(folder_ / "U.toml", out, checkpoint);
  }

  fs::path folder_ = test::scratchFolder();
  std::ostringstream console_, errors_;
};

TEST_F(McSafety, AnOutFolderThatIsNotAnEarlierResultsFolderIsRefusedBeforeAnyWork) {
  // The project folder: the jobs, the uncertainty file, a CSV it reads, and
  // an uncertainty file with a fault that reading it would find first.
  test::writeFile(folder_ / "k.csv", "factor\n0.5\n1.5\n");
  test::writeFile(folder_ / "U.toml",
                  "job = \"SMALL.toml\"\nrealisations = 20\n[parameters]\n"
                  "\"source.factor\" = { dist = \"empirical\", csv = \"k.csv\", column = \"factor\" }\n");
  test::writeFile(folder_ / "V.toml", "job = \"SMALL.toml\"\ncolour = 3\n");
  fs::create_directory(folder_ / "fitted");
  test::writeFile(folder_ / "fitted" / ".plumex-results", "plumex fit results\n");
  const auto before = test::snapshot(folder_);
  const std::string notOurs =
      ": not replaced: the folder is not one of plumex mc results (it has no .plumex-results "
      "of them); name another folder or remove it\n";
  struct Row {
    fs::path out;
    std::string message;
  } rows[] = {
      {folder_, "plumex: " + folder_.string() + notOurs},
      {folder_.string() + "/", "plumex: " + folder_.string() + notOurs},
      {folder_ / "fitted", "plumex: " + (folder_ / "fitted").string() + notOurs},
      {folder_ / "SMALL.toml", "plumex: " + (folder_ / "SMALL.toml").string() +
                                   ": not replaced: it is a file, not a folder of plumex mc results\n"},
  };
  for (const Row& row : rows) {
    for (const char* file : {"U.toml", "V.toml"}) {
      SCOPED_TRACE(row.out.string() + " for " + file);
      EXPECT_EQ(runFile(folder_ / file, row.out), 2);
      EXPECT_EQ(errors_.str(), row.message);
      EXPECT_EQ(test::snapshot(folder_), before);
    }
  }
}

TEST_F(McSafety, AnOutFolderWithATrailingSlashIsWrittenAndReplaced) {
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(run(smallRun(20), folder_.string() + "/R/"), 0) << errors_.str();
    EXPECT_EQ(test::readFile(folder_ / "R" / ".plumex-results"), "plumex mc results\n");
    EXPECT_TRUE(fs::exists(folder_ / "R" / "wells.csv"));
    EXPECT_EQ(namesStartingWith(folder_, ".R."), std::vector<std::string>{});
  }
}

// A file of numbers that fails leaves the earlier results byte identical; the
// figures are drawn once the numbers are in place, and one that fails leaves
// the numbers, without any figure.
TEST_F(McSafety, AFullDiskLeavesTheEarlierResultsOrTheNumbers) {
  ASSERT_EQ(run(smallRun(20), folder_ / "R"), 0) << errors_.str();
  const auto earlier = test::snapshot(folder_ / "R");
  // The numbers alone, as --no-figures writes them, of another seed than the
  // earlier results (the runs below use it).
  test::writeFile(folder_ / "U.toml", smallRun(20, 5));
  ASSERT_EQ(runFile(folder_ / "U.toml", folder_ / "R", {}, false), 0) << errors_.str();
  const auto numbers = test::snapshot(folder_ / "R");
  for (const auto& [name, bytes] : numbers) EXPECT_FALSE(name.ends_with(".png")) << name;
  test::writeFile(folder_ / "U.toml", smallRun(20));
  ASSERT_EQ(runFile(folder_ / "U.toml", folder_ / "R"), 0) << errors_.str();
  ASSERT_EQ(test::snapshot(folder_ / "R"), earlier);
  test::writeFile(folder_ / "U.toml", smallRun(20, 5));
  struct Row {
    rlim_t limit;
    std::string message;
    const std::map<std::string, std::string>& left;
  };
  // Files are written in turn, samples.csv first. A figure cut at the limit
  // has lost its end.
  std::vector<Row> rows{{numbers.at("samples.csv").size() - 1,
                         "plumex: cannot write " + (folder_ / "R" / "samples.csv").string() + ": File too large\n",
                         earlier}};
  if (figuresAvailable()) {
    std::size_t largestText = 0, smallestFigure = SIZE_MAX;
    for (const auto& [name, bytes] : earlier)
      if (name.ends_with(".png")) smallestFigure = std::min(smallestFigure, bytes.size());
    for (const auto& [name, bytes] : numbers) largestText = std::max(largestText, bytes.size());
    ASSERT_LT(largestText, smallestFigure);
    rows.push_back({(largestText + smallestFigure) / 2,
                    "plumex: cannot write " + (folder_ / "R" / "well_1.png").string() +
                        ": the PNG file is incomplete (no end chunk); the results without figures are in " +
                        (folder_ / "R").string() + "\n",
                    numbers});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.limit);
    int status = 0;
    {
      FileSizeLimit full(row.limit);
      status = runFile(folder_ / "U.toml", folder_ / "R");
    }
    EXPECT_EQ(status, 4);
    EXPECT_EQ(errors_.str(), row.message);
    EXPECT_EQ(test::snapshot(folder_ / "R"), row.left);
    EXPECT_EQ(namesStartingWith(folder_, ".R."), std::vector<std::string>{});
    EXPECT_EQ(namesStartingWith(folder_ / "R", "."), std::vector<std::string>{".plumex-results"});
  }
}

TEST_F(McSafety, ACheckpointWriteOnAFullDiskLeavesNoPartialBlock) {
  const fs::path checkpoint = folder_ / "CK";
  ASSERT_EQ(run(smallRun(70), {}, checkpoint), 0) << errors_.str();
  fs::remove_all(folder_ / "U.mc");
  fs::remove(checkpoint / "block-16-32.bin");
  const auto saved = test::snapshot(checkpoint);
  int status = 0;
  {
    FileSizeLimit full(saved.at("block-0-16.bin").size() / 2);
    status = runFile(folder_ / "U.toml", {}, checkpoint);
  }
  EXPECT_EQ(status, 4);
  EXPECT_EQ(errors_.str(), "plumex: cannot write " + (checkpoint / "block-16-32.bin").string() + ": File too large\n");
  EXPECT_EQ(test::snapshot(checkpoint), saved);
  EXPECT_FALSE(fs::exists(folder_ / "U.mc"));
}

// A checkpointed run of `text` to its end, and the results of `text` run
// without a checkpoint, to compare with.
class McCheckpoint : public McSafety {
 protected:
  std::map<std::string, std::string> plainResults(const std::string& text) {
    EXPECT_EQ(run(text, folder_ / "plain"), 0) << errors_.str();
    return test::snapshot(folder_ / "plain");
  }
  void completeRun(const std::string& text) {
    ASSERT_EQ(run(text, {}, checkpoint_), 0) << errors_.str();
    ASSERT_EQ(errors_.str(), "");
    fs::remove_all(folder_ / "U.mc");
  }
  std::string rejection(const std::string& blocks) {
    return "plumex: warning: " + checkpoint_.string() + ": " + blocks + "\n";
  }
  const fs::path checkpoint_ = folder_ / "CK";
};

TEST_F(McCheckpoint, AChangedValueInABlockIsEvaluatedAgainAndSaid) {
  const auto plain = plainResults(smallRun(70));
  completeRun(smallRun(70));
  // One value of the well rows, changed in place.
  const fs::path block = checkpoint_ / "block-16-32.bin";
  std::string bytes = test::readFile(block);
  bytes[bytes.size() / 2] ^= 0x10;
  test::writeFile(block, bytes);
  ASSERT_EQ(run(smallRun(70), {}, checkpoint_), 0) << errors_.str();
  EXPECT_EQ(errors_.str(), rejection("1 saved block not taken, evaluated again: block-16-32.bin (damaged)"));
  EXPECT_EQ(test::snapshot(folder_ / "U.mc"), plain);
  // Saved again whole: the next run takes it.
  fs::remove_all(folder_ / "U.mc");
  ASSERT_EQ(run(smallRun(70), {}, checkpoint_), 0);
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(McCheckpoint, WithoutItsFingerprintFileAnotherSeedsBlocksAreNotTaken) {
  const auto plain = plainResults(smallRun(70, 10));
  completeRun(smallRun(70, 4));
  fs::remove(checkpoint_ / "fingerprint");
  ASSERT_EQ(run(smallRun(70, 10), {}, checkpoint_), 0) << errors_.str();
  EXPECT_EQ(errors_.str(), rejection("5 saved blocks not taken, evaluated again: block-0-16.bin (of another input), "
                                     "block-16-32.bin (of another input), block-32-48.bin (of another input), "
                                     "block-48-64.bin (of another input), and 1 more"));
  EXPECT_EQ(test::snapshot(folder_ / "U.mc"), plain);
}

TEST_F(McCheckpoint, AChangedEmpiricalCsvIsAnotherInput) {
  const std::string text =
      "job = \"SMALL.toml\"\nrealisations = 70\nthresholds = [\"5 mg/L\"]\n[parameters]\n"
      "\"source.factor\" = { dist = \"empirical\", csv = \"f.csv\", column = \"factor\" }\n";
  test::writeFile(folder_ / "f.csv", "factor\n0.5\n0.75\n1\n");
  completeRun(text);
  fs::remove(checkpoint_ / "block-32-48.bin");  // interrupted there
  test::writeFile(folder_ / "f.csv", "factor\n1.5\n2\n3\n");
  const auto plain = plainResults(text);
  EXPECT_EQ(run(text, {}, checkpoint_), 1);
  EXPECT_EQ(errors_.str(), "plumex: " + checkpoint_.string() +
                               ": a checkpoint of another input (changed: CSV file of \"source.factor\"); give another "
                               "folder or remove it\n");
  EXPECT_FALSE(fs::exists(folder_ / "U.mc"));
  // Without the fingerprint file, no block of the earlier CSV is taken.
  fs::remove(checkpoint_ / "fingerprint");
  ASSERT_EQ(run(text, {}, checkpoint_), 0) << errors_.str();
  EXPECT_EQ(errors_.str(), rejection("4 saved blocks not taken, evaluated again: block-0-16.bin (of another input), "
                                     "block-16-32.bin (of another input), block-48-64.bin (of another input), "
                                     "block-64-70.bin (of another input)"));
  EXPECT_EQ(test::snapshot(folder_ / "U.mc"), plain);
}

TEST_F(McSafety, ReadersRefuseWhatIsNotARegularFileAtOnce) {
  ASSERT_EQ(::mkfifo((folder_ / "pipe.toml").c_str(), 0600), 0);
  fs::create_directory(folder_ / "dir.toml");
  const std::string f = folder_.string() + "/";
  const std::string csv =
      "job = \"SMALL.toml\"\n[parameters]\n\"source.factor\" = { dist = \"empirical\", column = \"f\", csv = ";
  struct Row {
    fs::path file;  // the uncertainty file, or U.toml with `text`
    std::string text;
    std::string message;
  } rows[] = {
      {folder_ / "pipe.toml", "", f + "pipe.toml: is a FIFO, not an uncertainty file"},
      {folder_ / "dir.toml", "", f + "dir.toml: is a folder, not an uncertainty file"},
      {"/dev/zero", "", "/dev/zero: is a device, not an uncertainty file"},
      {folder_ / "absent.toml", "", f + "absent.toml: no such uncertainty file"},
      {"", "job = \"pipe.toml\"\n", f + "pipe.toml: is a FIFO, not a job file"},
      {"", "job = \"dir.toml\"\n", f + "dir.toml: is a folder, not a job file"},
      {"", "job = \"/dev/zero\"\nprogram = 1\n", "/dev/zero: is a device, not a job file"},
      {"", csv + "\"pipe.toml\" }\n", "U.toml:3: \"source.factor\": " + f + "pipe.toml: is a FIFO, not a CSV file"},
      {"", csv + "\"dir.toml\" }\n", "U.toml:3: \"source.factor\": " + f + "dir.toml: is a folder, not a CSV file"},
      {"", csv + "\"/dev/zero\" }\n", "U.toml:3: \"source.factor\": /dev/zero: is a device, not a CSV file"},
      {"", csv + "\"absent.csv\" }\n", "U.toml:3: \"source.factor\": " + f + "absent.csv: no such CSV file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    if (row.file.empty()) test::writeFile(folder_ / "U.toml", row.text);
    EXPECT_EQ(runFile(row.file.empty() ? folder_ / "U.toml" : row.file), 2);
    EXPECT_EQ(errors_.str(), "plumex: " + row.message + "\n");
  }
}

#ifdef PLUMEX_COMMAND
// `plumex mc` in `folder` as a child process on one thread, its standard
// error into `errors`.
pid_t startCommand(const fs::path& folder, const std::vector<std::string>& arguments, const fs::path& errors) {
  std::vector<std::string> environment{"PLUMEX_THREADS=1"};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("PLUMEX_THREADS=", 0) != 0) environment.emplace_back(*e);
  std::vector<char*> argv{const_cast<char*>(PLUMEX_COMMAND)}, envp;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  for (auto& e : environment) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    if (::chdir(folder.c_str()) != 0 || err < 0 || null < 0) ::_exit(127);
    ::dup2(err, 2);
    ::dup2(null, 1);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

TEST_F(McSafety, KilledRunsLeaveTheEarlierResultsAndNothingAfterTheNextRun) {
  // Long enough (about 60 blocks of 32) to be caught at each moment.
  ASSERT_EQ(run(smallRun(2000), folder_ / "R"), 0) << errors_.str();
  const auto earlier = test::snapshot(folder_ / "R");
  const fs::path checkpoint = folder_ / "CK";
  const auto hasBlock = [&] { return !namesStartingWith(checkpoint, "block-").empty(); };
  const std::function<bool()> setUp = [&] { return fs::exists(checkpoint / "fingerprint"); },
                              evaluating = [&] { return fs::exists(checkpoint) && hasBlock(); },
                              writing = [&] { return !namesStartingWith(folder_, ".R.part-").empty(); };
  struct Row {
    int signal;
    const char* moment;
    const std::function<bool()>& reached;
  } rows[] = {
      {SIGINT, "evaluating", evaluating}, {SIGTERM, "evaluating", evaluating}, {SIGKILL, "evaluating", evaluating},
      {SIGINT, "writing", writing},       {SIGTERM, "writing", writing},       {SIGKILL, "writing", writing},
      {SIGKILL, "set up", setUp},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(strsignal(row.signal)) + " while " + row.moment);
    fs::remove_all(checkpoint);
    const pid_t pid =
        startCommand(folder_, {"mc", "U.toml", "--quiet", "--out", "R", "--checkpoint", "CK"}, folder_ / "err.txt");
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    while (!row.reached() && !ended) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (ended && &row.reached == &writing) {
      // The numbers are written in a moment (the figures come after, in the
      // folder in place): a run may put its folder in place between two looks.
      // Then it finished whole, with the earlier run's bytes (same seed).
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::readFile(folder_ / "err.txt");
      EXPECT_EQ(test::snapshot(folder_ / "R"), earlier);
      EXPECT_EQ(namesStartingWith(folder_, ".R."), std::vector<std::string>{});
      continue;
    }
    ASSERT_FALSE(ended) << "the run ended before it was " << row.moment;
    ::kill(pid, row.signal);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The shell sees 128 + n.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), row.signal);
    if (row.signal != SIGKILL) {
      EXPECT_EQ(test::readFile(folder_ / "err.txt"),
                std::string("\nplumex: interrupted (") + (row.signal == SIGINT ? "SIGINT" : "SIGTERM") + ")\n");
    }
    EXPECT_EQ(test::snapshot(folder_ / "R"), earlier);
    if (&row.reached == &writing) {
      EXPECT_EQ(namesStartingWith(folder_, ".R.part-").size(), 1u);  // left behind
    }
    // The next run continues from the checkpoint to the same bytes and
    // removes what the killed one left.
    ASSERT_EQ(runFile(folder_ / "U.toml", folder_ / "R", checkpoint), 0) << errors_.str();
    EXPECT_EQ(test::snapshot(folder_ / "R"), earlier);
    EXPECT_EQ(namesStartingWith(folder_, ".R."), std::vector<std::string>{});
    EXPECT_EQ(namesStartingWith(checkpoint, "."), std::vector<std::string>{});
  }
}
#endif

}  // namespace
}  // namespace plumex::mc
