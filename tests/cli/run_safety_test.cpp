// `plumex run` when something goes wrong: nothing a user already has is lost.
// A rerun that fails (a full disk), is refused or interrupted leaves the
// earlier set byte for byte, a TOML job's JOB.INP included, and the readers
// still accept it; a name of the set that holds no file is refused before any
// work; a set that cannot go into place whole is put back; a set left mixed by
// a kill is refused by the readers; inputs are read once, bounded; a job whose
// series is absurdly long warns and still stops at once when interrupted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string edited(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from);
  return text.replace(at, from.size(), to);
}

std::string example(const char* job) {
  return readFile(fs::path(PLUMEX_SOURCE_DIR) / "examples" / (std::string(job) + ".INP"));
}

class RunSafety : public CommandFolder {
 protected:
  // The regular files of `folder` that are not hidden (nor the streams the
  // fixture keeps): name -> bytes.
  static Files files(const fs::path& folder) {
    Files all;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (!name.starts_with(".") && name != "out.txt" && name != "err.txt" && e.is_regular_file()) {
        all[name] = readFile(e.path());
      }
    }
    return all;
  }
  static Files without(Files all, std::initializer_list<const char*> names) {
    for (const char* name : names) all.erase(name);
    return all;
  }
  // The hidden entries of `folder`: what runs left behind.
  static std::vector<std::string> hidden(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().filename().string().starts_with(".")) names.push_back(e.path().filename().string());
    }
    return names;
  }
  // Waits until a run has made its temporary folder in `folder`: it has read
  // its input and checked the names of the set, and is running.
  static bool running(const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& name : hidden(folder)) {
        if (name.find(".failed.part-") != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Waits until the run `pid` in `folder` has written its record into its
  // temporary folder (its set is about to go into place), or has ended (it is
  // not reaped here).
  static void awaitRecord(const fs::path& folder, pid_t pid) {
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid)
        return;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (fs::exists(e.path() / "SITE.run.json", ec) && e.path().filename().string().starts_with(".")) return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  // A TOML job from the template of program 1, without the warning about too few terms.
  std::string siteJob() {
    EXPECT_EQ(shell(root, "'" PLUMEX_BIN_DIR "/plumex' new TEMPLATE --program 1"), 0) << err;
    const std::string toml = edited(readFile(root / "TEMPLATE.toml"), "nterms = 50 ", "nterms = 60 ");
    fs::remove(root / "TEMPLATE.toml");
    return toml;
  }
};

// The reproducer of a TOML job: a rerun that fails or is interrupted has not
// overwritten JOB.INP, so the earlier results are not orphaned ("the input was
// changed after the run"); JOB.failed holds the rerun's own JOB.INP.
TEST_F(RunSafety, TomlRerunThatFailsOrIsInterruptedKeepsTheEarlierSet) {
  const std::string toml = siteJob();
  writeFile(root / "SITE.toml", toml);
  ASSERT_EQ(plumex("run SITE.toml --quiet"), 0) << err;
  const Files before = without(files(root), {"SITE.toml"});
  const std::string faster = edited(toml, "velocity = \"0.1 m/d\"", "velocity = \"0.2 m/d\"");

  // A full disk at 8 KiB: JOB.ASC's records are a 22-byte time line, then
  // 61 bytes a node, so record n ends at 22 + 61 (n - 1) bytes and record 135
  // is the first to pass 8192.
  writeFile(root / "SITE.toml", faster);
  EXPECT_EQ(finish(start(root, {"run", "SITE.toml", "--quiet"}, 8192)), 4);
  EXPECT_EQ(err,
            "plumex: SITE.toml: the run failed: cannot write record 135 of file SITE.ASC; earlier results are "
            "untouched; what this run wrote is in SITE.failed\n");
  EXPECT_TRUE(without(files(root), {"SITE.toml"}) == before);
  EXPECT_NE(readFile(root / "SITE.failed" / "SITE.INP"), before.at("SITE.INP"));
  EXPECT_EQ(plumex("info SITE"), 0) << err;
  EXPECT_EQ(err, "");

  // Interrupted part way through a long series.
  writeFile(root / "SITE.toml", edited(faster, "nterms = 60 ", "nterms = 1000000000 "));
  const pid_t pid = start(root, {"run", "SITE.toml", "--quiet"});
  ASSERT_TRUE(running(root));
  ::kill(pid, SIGINT);
  EXPECT_EQ(finish(pid), 130);
  const std::string last = err.substr(err.rfind("plumex: "));
  EXPECT_EQ(last,
            "plumex: SITE.toml: the run was interrupted by signal 2; earlier results are untouched; what this "
            "run wrote is in SITE.failed\n");
  EXPECT_TRUE(without(files(root), {"SITE.toml"}) == before);
  EXPECT_EQ(plumex("info SITE"), 0) << err;
  EXPECT_TRUE(hidden(root).empty());
}

// An output name that holds a folder (or a link, or a JOB.failed that plumex
// did not make) is refused before the run, naming it, status 2: nothing is
// run, moved or left behind.
TEST_F(RunSafety, NamesOfTheSetThatHoldNoFileAreRefusedBeforeTheRun) {
  writeFile(root / "LANDFILL.INP", example("LANDFILL"));
  ASSERT_EQ(plumex("run LANDFILL.INP --program 1 --quiet"), 0) << err;
  writeFile(root / "LANDFILL.INP", edited(example("LANDFILL"), "250.0       CO", "200.0       CO"));
  writeFile(root / "elsewhere.txt", "the user's own");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* message;
  };
  const auto folder = [](const fs::path& p) {
    fs::create_directory(p);
    writeFile(p / "notes.txt", "the user's own");
  };
  const Case kCases[] = {
      {"LANDFILL.CNF", folder, "LANDFILL.CNF: not replaced: it is a folder, not a file plumex wrote"},
      {"LANDFILL.run.json", folder, "LANDFILL.run.json: not replaced: it is a folder, not a file plumex wrote"},
      {"LANDFILL.OBS", [&](const fs::path& p) { fs::create_symlink("elsewhere.txt", p); },
       "LANDFILL.OBS: not replaced: it is a symbolic link, not a file plumex wrote"},
      {"LANDFILL.failed", folder,
       "LANDFILL.failed: not replaced: it is not the folder of a failed run of plumex run (it has no "
       ".plumex-results), where this run would keep what it wrote; move it away"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path path = root / c.name;
    const std::string earlier = fs::is_regular_file(path) ? readFile(path) : "";
    fs::remove(path);
    c.make(path);
    const Files before = files(root);
    EXPECT_EQ(plumex("run LANDFILL.INP --program 1 --quiet"), 2);
    EXPECT_EQ(err, "plumex: " + std::string(c.message) + "\n");
    EXPECT_TRUE(files(root) == before);
    EXPECT_TRUE(hidden(root).empty());
    EXPECT_EQ(readFile(fs::is_symlink(path) ? root / "elsewhere.txt" : path / "notes.txt"), "the user's own");
    fs::remove_all(path);
    if (!earlier.empty()) writeFile(path, earlier);
  }
}

// The reproducer of a set put in place part way: a name that stops being a
// file while the job runs makes the move fail there; the files already
// exchanged go back, the earlier set (its record included) is whole, and the
// run's own set is kept in JOB.failed.
TEST_F(RunSafety, SetThatCannotGoIntoPlaceWholeIsPutBack) {
  writeFile(root / "LANDFILL.INP", example("LANDFILL"));
  ASSERT_EQ(plumex("run LANDFILL.INP --program 1 --quiet"), 0) << err;
  const Files before = without(files(root), {"LANDFILL.INP", "LANDFILL.UCN"});
  // A rerun long enough (about a second) to change a name while it runs.
  writeFile(root / "LANDFILL.INP", edited(edited(example("LANDFILL"), "250.0       CO", "200.0       CO"),
                                          "50          NTERMS", "500000      NTERMS"));
  const pid_t pid = start(root, {"run", "LANDFILL.INP", "--program", "1", "--quiet"});
  ASSERT_TRUE(running(root));
  fs::remove(root / "LANDFILL.UCN");
  fs::create_directory(root / "LANDFILL.UCN");
  EXPECT_EQ(finish(pid), 4);
  EXPECT_EQ(err,
            "plumex: cannot write LANDFILL.UCN: it is no longer a file plumex wrote; earlier results are "
            "untouched; what this run wrote is in LANDFILL.failed\n");
  EXPECT_TRUE(without(files(root), {"LANDFILL.INP"}) == before);
  EXPECT_TRUE(fs::is_directory(root / "LANDFILL.UCN"));
  const Files kept = files(root / "LANDFILL.failed");
  for (const char* name : {"LANDFILL.LST", "LANDFILL.OBS", "LANDFILL.ASC", "LANDFILL.UCN", "LANDFILL.run.json"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(kept.count(name), 1u);
    if (before.count(name)) {
      EXPECT_NE(kept.at(name), before.at(name));
    }
  }
  EXPECT_TRUE(hidden(root).empty());
}

// What a kill part way through the move can leave: files of two runs under
// one record. The readers that take the set (info, check) refuse it, naming
// the file, with status 1; so does an input changed after its run.
TEST_F(RunSafety, ReadersRefuseASetTheRecordDoesNotDescribe) {
  const std::string first = example("LANDFILL");
  const std::string second = edited(first, "250.0       CO", "200.0       CO");
  fs::create_directories(root / "first");
  writeFile(root / "first" / "LANDFILL.INP", first);
  ASSERT_EQ(shell(root / "first", "'" PLUMEX_BIN_DIR "/plumex' run LANDFILL.INP --program 1 --quiet"), 0) << err;
  writeFile(root / "LANDFILL.INP", second);
  ASSERT_EQ(plumex("run LANDFILL.INP --program 1 --quiet"), 0) << err;
  const Files second_ = files(root);

  const std::string mixed =
      ": the results are not the set the run recorded in LANDFILL.run.json (a run ended while it "
      "put its files in place, or a file was changed since); run the job again\n";
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    std::string message;
  };
  const std::string obs = second_.at("LANDFILL.OBS");
  const Case kCases[] = {
      {"the first run's listing", "LANDFILL.LST", readFile(root / "first" / "LANDFILL.LST"),
       "LANDFILL.LST is not the file the run wrote (another SHA-256)" + mixed},
      {"the first run's curves", "LANDFILL.OBS", readFile(root / "first" / "LANDFILL.OBS"),
       "LANDFILL.OBS is not the file the run wrote (another SHA-256)" + mixed},
      {"the first run's layers", "LANDFILL.UCN", readFile(root / "first" / "LANDFILL.UCN"),
       "LANDFILL.UCN is not the file the run wrote (another SHA-256)" + mixed},
      {"curves cut short", "LANDFILL.OBS", obs.substr(0, 100),
       "LANDFILL.OBS holds 100 bytes where the run wrote " + std::to_string(obs.size()) + mixed},
      {"an input edited since", "LANDFILL.INP", second + "remark\r\n",
       "LANDFILL.INP is not the input the run read (another SHA-256): the input was changed after the run recorded "
       "in LANDFILL.run.json (or a run ended while it put its files in place); run the job again\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    writeFile(root / c.name, c.bytes);
    for (const char* reader : {"info LANDFILL", "check LANDFILL"}) {
      SCOPED_TRACE(reader);
      EXPECT_EQ(plumex(reader), 1);
      EXPECT_EQ(err, "plumex: " + c.message);
    }
    writeFile(root / c.name, second_.at(c.name));
  }
  EXPECT_EQ(plumex("info LANDFILL"), 0) << err;
}

// Kills at random moments of a rerun (SIGKILL, SIGINT, SIGTERM in turn), the
// job alternating between two velocities; every other kill comes within 2 ms
// of the moment the set starts to go into place. Every file in place is always
// the first job's or the second's, never cut; a set of one job is accepted, a
// mixed one refused; the next run leaves nothing behind.
TEST_F(RunSafety, KillSweepNeverLosesOrMixesUnnoticed) {
  const std::string toml =
      edited(siteJob(), "x = { from = 0, to = 500, step = 10 }", "x = { from = 0, to = 500, step = 50 }");
  const std::string jobs[2] = {toml, edited(toml, "velocity = \"0.1 m/d\"", "velocity = \"0.2 m/d\"")};
  const char* const marks[2] = {"velocity = \\\"0.1 m/d\\\"", "velocity = \\\"0.2 m/d\\\""};  // in the record
  Files sets[2];
  double seconds = 0;
  for (int j = 0; j < 2; ++j) {
    const fs::path folder = root / ("job" + std::to_string(j));
    fs::create_directories(folder);
    writeFile(folder / "SITE.toml", jobs[j]);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(start(folder, {"run", "SITE.toml", "--quiet"})), 0) << err;
    seconds = std::max(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    sets[j] = without(files(folder), {"SITE.toml", "SITE.run.json"});
  }
  const fs::path folder = root / "sweep";
  fs::create_directories(folder);
  writeFile(folder / "SITE.toml", jobs[0]);
  ASSERT_EQ(finish(start(folder, {"run", "SITE.toml", "--quiet"})), 0) << err;

  std::mt19937 random(20);
  std::uniform_real_distribution<double> moment(0.0, 1.3 * seconds), late(0.0, 0.002);
  const int kSignals[] = {SIGKILL, SIGINT, SIGTERM};
  int mixedSets = 0;
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE("kill " + std::to_string(i));
    const int signal = kSignals[i % 3];
    writeFile(folder / "SITE.toml", jobs[(i + 1) % 2]);
    const pid_t pid = start(folder, {"run", "SITE.toml", "--quiet"});
    if (i % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    } else {
      awaitRecord(folder, pid);
      std::this_thread::sleep_for(std::chrono::duration<double>(late(random)));
    }
    ::kill(pid, signal);
    const int status = finish(pid);
    EXPECT_TRUE(status == 0 || status == 128 + signal) << status << ": " << err;

    // Which job each file in place belongs to.
    std::set<int> jobsInPlace = {0, 1};
    const Files now = files(folder);
    for (const auto& [name, unused] : sets[0]) {
      ASSERT_EQ(now.count(name), 1u) << name;
      std::set<int> of;
      for (int j = 0; j < 2; ++j) {
        if (sets[j].at(name) == now.at(name)) of.insert(j);
      }
      ASSERT_FALSE(of.empty()) << name << " is neither job's";
      std::erase_if(jobsInPlace, [&](int j) { return !of.count(j); });
    }
    const std::string record = now.at("SITE.run.json");
    std::erase_if(jobsInPlace, [&](int j) { return record.find(marks[j]) == std::string::npos; });
    const int info = shell(folder, "'" PLUMEX_BIN_DIR "/plumex' info SITE");
    if (jobsInPlace.empty()) {
      ++mixedSets;
      EXPECT_EQ(info, 1);
      EXPECT_TRUE(err.starts_with("plumex: SITE.") && err.ends_with("; run the job again\n")) << err;
    } else {
      EXPECT_EQ(info, 0) << err;
    }
  }
  RecordProperty("mixed_sets", mixedSets);
  ASSERT_EQ(finish(start(folder, {"run", "SITE.toml", "--quiet"})), 0) << err;
  EXPECT_TRUE(hidden(folder).empty());
  EXPECT_FALSE(fs::exists(folder / "SITE.failed"));
}

// A full disk at several fill levels: the run's copy of the input, the grid
// file part way (record n of SITE.ASC ends at 22 + 61 (n - 1) bytes), the
// results file of a job without a grid (SITE.nc, about 15 kB, is written
// before the record, which holds its digest), the record of that job with a
// long comment (the record holds the TOML text, about 25 kB; its other files
// are smaller). Status 4, the file named, the earlier set byte for byte.
TEST_F(RunSafety, FullDiskLeavesTheEarlierSet) {
  const std::string toml = siteJob();
  writeFile(root / "SITE.toml", toml);
  ASSERT_EQ(plumex("run SITE.toml --quiet"), 0) << err;
  const Files before = without(files(root), {"SITE.toml"});
  const std::string other = edited(toml, "velocity = \"0.1 m/d\"", "velocity = \"0.2 m/d\"");
  // Without the grid, curves up to 10 years (the wells are not steady before that).
  const std::string noGrid = edited(other.substr(0, other.find("[distribution]")), "to = \"20 yr\"", "to = \"10 yr\"");
  struct Case {
    rlim_t limit;
    std::string job;
    const char* message;
  };
  const char* const kept = "; earlier results are untouched; what this run wrote is in SITE.failed\n";
  const Case kCases[] = {
      {1024, other, "plumex: cannot write the run's copy of SITE.INP: File too large\n"},
      {8192, other, "plumex: SITE.toml: the run failed: cannot write record 135 of file SITE.ASC"},
      {1 << 20, other, "plumex: SITE.toml: the run failed: cannot write record 17191 of file SITE.ASC"},
      {4096, noGrid, "plumex: cannot write SITE.nc: File too large"},
      {16384, noGrid + "# " + std::string(20000, 'x') + "\n", "plumex: cannot write SITE.run.json: File too large"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.limit);
    writeFile(root / "SITE.toml", c.job);
    EXPECT_EQ(finish(start(root, {"run", "SITE.toml", "--quiet"}, c.limit)), 4);
    EXPECT_EQ(err, c.limit == 1024 ? std::string(c.message) : c.message + std::string(kept));
    EXPECT_TRUE(without(files(root), {"SITE.toml"}) == before);
    EXPECT_TRUE(hidden(root).empty());
  }
  writeFile(root / "SITE.toml", toml);
  EXPECT_EQ(plumex("info SITE"), 0) << err;
}

// NTERMS = 1000000000 (a typo): a warning before the run, and SIGINT or
// SIGTERM ends it at once with 128 + n, the earlier results as they were.
// Worked example, LANDFILL: the nearest output point off the source plane is
// the grid's x = 25; with D = 0.15*15 + 8.6e-5 = 2.250086, v = 0.15,
// DZ = 0.15*0.05 + 8.6e-5 = 0.007586, E <= 50 from the smaller root of
// 0.0225 s^2 - 457.5172 s + 625 = 0, s = 1.36616; the terms with
// (n pi/20)^2 DZ s > 50 are 0 there, n > (20/pi) sqrt(50/(DZ s)) = 442.2.
// The work: (21 output times x (104 + 3 wells) + 2 grid times x (104 + 6
// layers)) x 1e9 terms = 2.467e12.
TEST_F(RunSafety, AbsurdSeriesWarnsAndAnInterruptEndsItAtOnce) {
  writeFile(root / "LANDFILL.INP", example("LANDFILL"));
  ASSERT_EQ(plumex("run LANDFILL.INP --program 1 --quiet"), 0) << err;
  const Files before = without(files(root), {"LANDFILL.INP"});
  writeFile(root / "LANDFILL.INP", edited(example("LANDFILL"), "50          NTERMS", "1000000000  NTERMS"));
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const pid_t pid = start(root, {"run", "LANDFILL.INP", "--program", "1", "--quiet"});
    ASSERT_TRUE(running(root));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(pid, signal);
    EXPECT_EQ(finish(pid, 60), 128 + signal);  // a run that does not stop is a hang: the timeout fails it
    EXPECT_EQ(err,
              "plumex: warning: LANDFILL.INP: NTERMS = 1000000000 is far beyond what the job needs: every term "
              "after the first 443 is exactly 0 where it counts, yet the run evaluates them all (about "
              "2.467e+12 term evaluations); lower it (plumex check estimates the accuracy)\n"
              "plumex: LANDFILL.INP: the run was interrupted by signal " +
                  std::to_string(signal) +
                  "; earlier results are untouched; what this run wrote is in LANDFILL.failed\n");
    EXPECT_TRUE(without(files(root), {"LANDFILL.INP"}) == before);
    EXPECT_TRUE(fs::exists(root / "LANDFILL.failed" / ".plumex-results"));
  }
}

// Inputs are looked at before anything is read or copied: too large, a FIFO
// (which would block a reader), a folder, a device.
TEST_F(RunSafety, InputThatIsNoFileOrTooLargeIsRefusedAtOnce) {
  { std::ofstream(root / "BIG.INP"); }
  fs::resize_file(root / "BIG.INP", std::uintmax_t{512} << 20);  // sparse: no disk taken
  ASSERT_EQ(::mkfifo((root / "PIPE.INP").c_str(), 0600), 0);
  fs::create_directory(root / "FOLDER.INP");
  struct Case {
    const char* input;
    int status;
    const char* message;
  };
  const Case kCases[] = {
      {"BIG.INP", 1, "BIG.INP: holds 512 MiB, more than the 64 MiB an input file may hold"},
      {"PIPE.INP", 2, "PIPE.INP: is a FIFO, not an input file"},
      {"FOLDER.INP", 2, "FOLDER.INP: is a folder, not an input file"},
      {"/dev/zero", 2, "/dev/zero: is a device, not an input file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(finish(start(root, {"run", c.input, "--program", "1"}, RLIM_INFINITY), 60), c.status);
    EXPECT_EQ(err, "plumex: " + std::string(c.message) + "\n");
    EXPECT_EQ(out, "");
  }
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(root)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"BIG.INP", "FOLDER.INP", "PIPE.INP", "err.txt", "out.txt"}));
}

// The record holds the digest of the bytes that were run, and a TOML job's
// text as it was run, even when the files are replaced while the job runs
// (checked by Python's hashlib and json).
TEST_F(RunSafety, RecordHoldsWhatWasRunWhenTheFilesChangeMeanwhile) {
  const std::string slow = edited(example("LANDFILL"), "50          NTERMS", "500000      NTERMS");
  writeFile(root / "LANDFILL.INP", slow);
  writeFile(root / "RUN.INP", slow);
  pid_t pid = start(root, {"run", "LANDFILL.INP", "--program", "1", "--quiet"});
  ASSERT_TRUE(running(root));
  writeFile(root / "LANDFILL.INP", edited(example("LANDFILL"), "250.0       CO", "100.0       CO"));
  ASSERT_EQ(finish(pid), 0) << err;

  const std::string toml = siteJob();
  const std::string slowToml = edited(toml, "nterms = 60 ", "nterms = 200000 ");
  writeFile(root / "SITE.toml", slowToml);
  writeFile(root / "RUN.toml", slowToml);
  pid = start(root, {"run", "SITE.toml", "--quiet"});
  ASSERT_TRUE(running(root));
  writeFile(root / "SITE.toml", toml);
  ASSERT_EQ(finish(pid), 0) << err;

  const std::string script =
      "import hashlib, json\n"
      "h = lambda f: hashlib.sha256(open(f, 'rb').read()).hexdigest()\n"
      "r = json.load(open('LANDFILL.run.json'))\n"
      "assert r['input']['sha256'] == h('RUN.INP'), 'input digest'\n"
      "assert r['values']['CO'] == 250 and r['values']['NTERMS'] == 500000, r['values']\n"
      "s = json.load(open('SITE.run.json'))\n"
      "assert s['jobFileText'] == open('RUN.toml', encoding='utf-8').read(), 'job text'\n"
      "assert s['job']['sha256'] == h('RUN.toml'), 'job digest'\n"
      "assert s['input']['sha256'] == h('SITE.INP'), 'input digest of a TOML job'\n"
      "assert s['values']['NTERMS'] == 200000, s['values']\n";
  writeFile(root / "verify.py", script);
  EXPECT_EQ(shell(root, PLUMEX_PYTHON " verify.py"), 0) << err;
  // The input in place is no longer the one that was run.
  EXPECT_EQ(plumex("info LANDFILL"), 1);
  EXPECT_EQ(err,
            "plumex: LANDFILL.INP is not the input the run read (another SHA-256): the input was changed after "
            "the run recorded in LANDFILL.run.json (or a run ended while it put its files in place); run the job "
            "again\n");
}

}  // namespace
}  // namespace plumex::test
