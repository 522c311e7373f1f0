// `plumex run` end to end, through the binary: the files are those the
// interactive program writes for the same job, byte for byte; refused and failed
// reruns leave the earlier results as they were; the provenance record's
// digests are those that Python's hashlib computes; usage errors and warnings
// are single lines on the error stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command_folder.hpp"
#include "plumex/results.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

const char* const kResults[] = {".LST", ".OBS", ".CNF", ".MSH", ".ASC", ".UCN"};

std::string edited(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from);
  return text.replace(at, from.size(), to);
}

class RunCommand : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    fs::create_directories(root / "interactive");
    fs::create_directories(root / "command");
  }
  int interactive(const std::string& job, const std::string& input, int program) {
    writeFile(root / "interactive" / (job + ".INP"), input);
    return shell(root / "interactive",
                 "printf '" + job + "\\n' | '" PLUMEX_BIN_DIR "/plumex" + std::to_string(program) + "'");
  }
  int command(const std::string& job, const std::string& input, int program, const std::string& options = "") {
    writeFile(root / "command" / (job + ".INP"), input);
    return shell(root / "command", "'" PLUMEX_BIN_DIR "/plumex' run " + job + ".INP --program " +
                                       std::to_string(program) + " " + options);
  }
  std::map<std::string, std::string> results(const fs::path& folder, const std::string& job) {
    std::map<std::string, std::string> files;
    for (const char* extension : kResults) {
      if (fs::exists(folder / (job + extension))) files[extension] = readFile(folder / (job + extension));
    }
    return files;
  }
  std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct Example {
  const char* job;
  int program;
};
constexpr Example kExamples[] = {{"LANDFILL", 1}, {"TANKLEAK", 2}, {"LAGOON", 3}, {"PLANT", 4}};

std::string example(const char* job) {
  return readFile(fs::path(PLUMEX_SOURCE_DIR) / "examples" / (std::string(job) + ".INP"));
}

TEST_F(RunCommand, ExamplesGiveTheInteractiveProgramsFiles) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.job);
    ASSERT_EQ(interactive(e.job, example(e.job), e.program), 0);
    ASSERT_EQ(command(e.job, example(e.job), e.program), 0) << err;
    EXPECT_EQ(err, "");  // no terminal: no progress line
    const auto expected = results(root / "interactive", e.job);
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_TRUE(results(root / "command", e.job) == expected);
    // One line per file written, with its size, then the elapsed time.
    for (const auto& [extension, bytes] : expected) {
      const std::string line =
          "wrote " + std::string(e.job) + extension + " (" + std::to_string(bytes.size()) + " bytes)\n";
      EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    const std::string nc = std::string(e.job) + ".nc";
    EXPECT_NE(out.find("wrote " + nc + " (" + std::to_string(fs::file_size(root / "command" / nc)) + " bytes)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("elapsed "), std::string::npos) << out;
  }
  // Nothing else is left beside the jobs: no temporary folder, no failed run.
  std::vector<std::string> expected;
  for (const Example& e : kExamples) {
    expected.push_back(std::string(e.job) + ".INP");
    expected.push_back(std::string(e.job) + ".run.json");
    expected.push_back(std::string(e.job) + ".nc");
    for (const char* extension : kResults) expected.push_back(e.job + std::string(extension));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(root / "command"), expected);
}

// The record's digests and sizes, checked by Python's hashlib and json.
TEST_F(RunCommand, ProvenanceRecordHoldsTheDigestsOfInputAndOutputs) {
  ASSERT_EQ(command("LAGOON", example("LAGOON"), 3, "--quiet"), 0) << err;
  EXPECT_EQ(out, "");
  const std::string script =
      "import hashlib, json, sys\n"
      "r = json.load(open('LAGOON.run.json'))\n"
      "h = lambda f: hashlib.sha256(open(f, 'rb').read()).hexdigest()\n"
      "assert r['input']['sha256'] == h('LAGOON.INP'), 'input digest'\n"
      "assert r['program'] == 3 and r['status'] == 'finished' and r['version']\n"
      "assert r['values']['NGAUSS'] == 104 and r['values']['HCONC'][2] == 80 and r['values']['V'] == 0.3\n"
      "assert 'run LAGOON.INP --program 3 --quiet' in r['command']\n"
      "names = [o['file'] for o in r['outputs']]\n"
      "assert names == ['LAGOON' + e for e in ['.LST', '.OBS', '.CNF', '.MSH', '.ASC', '.UCN', '.nc']], names\n"
      "for o in r['outputs']:\n"
      "    data = open(o['file'], 'rb').read()\n"
      "    assert o['bytes'] == len(data) and o['sha256'] == hashlib.sha256(data).hexdigest(), o['file']\n"
      "assert r['elapsed_seconds'] >= 0\n";
  writeFile(root / "command" / "verify.py", script);
  EXPECT_EQ(shell(root / "command", PLUMEX_PYTHON " verify.py"), 0) << err;
}

// The same doubles, bit for bit.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// JOB.nc holds the run's doubles: what the library evaluates for the job the
// run read, with a TOML job's title, units and well names (the template's).
TEST_F(RunCommand, ResultsFileHoldsTheRunsDoublesAndTheJobsNames) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.job);
    ASSERT_EQ(command(e.job, example(e.job), e.program, "--quiet"), 0) << err;
    const Results read = readResults(root / "command" / e.job);
    const Results computed = evaluate(readJob(root / "command" / (std::string(e.job) + ".INP"), e.program));
    EXPECT_EQ(read.precision, Precision::full);
    EXPECT_EQ(inputFileText(read.job), inputFileText(computed.job));
    EXPECT_EQ(read.labels.wellNames, computed.labels.wellNames);
    EXPECT_TRUE(sameBits(read.wellTimes, computed.wellTimes) && sameBits(read.gridTimes, computed.gridTimes));
    EXPECT_TRUE(sameBits(read.quantity("concentration").wells, computed.quantity("concentration").wells));
    EXPECT_TRUE(sameBits(read.quantity("concentration").grid, computed.quantity("concentration").grid));
  }
  ASSERT_EQ(shell(root / "command", "'" PLUMEX_BIN_DIR "/plumex' new SITE --program 1"), 0) << err;
  ASSERT_EQ(shell(root / "command", "'" PLUMEX_BIN_DIR "/plumex' run SITE.toml --quiet"), 0) << err;
  const Results read = readResults(root / "command" / "SITE");
  EXPECT_EQ(read.labels.title, "TCE from a dry cleaner's drain");
  EXPECT_EQ(read.labels.lengthUnit, "m");
  EXPECT_EQ(read.labels.timeUnit, "d");
  EXPECT_EQ(read.labels.concentrationUnit, "mg/L");
  EXPECT_EQ(read.labels.wellNames, std::vector<std::string>{"MW-1"});
  EXPECT_EQ(read.quantity("concentration").unit, "mg/L");
  const Results computed = evaluate(readJob(root / "command" / "SITE.INP", 1));
  EXPECT_TRUE(sameBits(read.quantity("concentration").wells, computed.quantity("concentration").wells));
  EXPECT_TRUE(sameBits(read.quantity("concentration").grid, computed.quantity("concentration").grid));
}

// A rerun that is refused, or that fails, leaves the earlier complete results
// and their record as they were; what it wrote is kept in JOB.failed, where the
// listing is the one the interactive program writes for the refused job.
TEST_F(RunCommand, FailedRerunLeavesEarlierResultsUntouched) {
  const std::string good = example("LANDFILL");
  ASSERT_EQ(command("LANDFILL", good, 1), 0) << err;
  const auto before = results(root / "command", "LANDFILL");
  const std::string record = readFile(root / "command" / "LANDFILL.run.json");

  struct Case {
    const char* what;
    std::string input;
    int status;
    const char* message;  // in the one line on the error stream
  };
  const Case kCases[] = {
      {"refused by a check", edited(good, "250.0       CO", "0.0         CO"), 1, "was refused"},
      {"unsupported rule", edited(good, "104         NGAUSS", "7           NGAUSS"), 1, "was refused"},
      {"unreadable value", edited(good, "15.0        ALPHAL", "1x.0        ALPHAL"), 1,
       "was refused: a number runs into other characters in record 3 of file LANDFILL.INP"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(command("LANDFILL", c.input, 1), c.status);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("plumex: LANDFILL.INP: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("earlier results are untouched"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_TRUE(results(root / "command", "LANDFILL") == before);
    EXPECT_EQ(readFile(root / "command" / "LANDFILL.run.json"), record);

    // The refused run's files are those of the interactive program.
    interactive("LANDFILL", c.input, 1);
    EXPECT_TRUE(results(root / "command" / "LANDFILL.failed", "LANDFILL") == results(root / "interactive", "LANDFILL"));
    fs::remove_all(root / "interactive"), fs::create_directories(root / "interactive");
  }
  // The check's own message, as the interactive program shows it last, reaches the error stream.
  interactive("LANDFILL", kCases[0].input, 1);
  const std::string shown = out.substr(0, out.find_last_not_of("\r\n") + 1);
  const std::string message = shown.substr(shown.find_last_of('\n') + 1);
  ASSERT_NE(message.find("CONCENTRATION"), std::string::npos) << shown;
  command("LANDFILL", kCases[0].input, 1);
  EXPECT_NE(err.find(message), std::string::npos) << err;

  // A successful run then replaces the set and clears the failed run's folder.
  ASSERT_EQ(command("LANDFILL", good, 1), 0) << err;
  EXPECT_FALSE(fs::exists(root / "command" / "LANDFILL.failed"));
  EXPECT_TRUE(results(root / "command", "LANDFILL") == before);
}

// A run killed outright (SIGKILL) leaves its hidden temporary folder unlocked:
// the next run of the job removes it, and leaves alone one whose lock is held
// (a run still going) and another job's.
TEST_F(RunCommand, FoldersOfKilledRunsAreRemovedByTheNextRun) {
  const fs::path folder = root / "command";
  for (const char* name :
       {".LANDFILL.failed.part-dead01", ".LANDFILL.failed.part-live01", ".TANKLEAK.failed.part-dead02"}) {
    fs::create_directories(folder / name);
    writeFile(folder / name / "LANDFILL.LST", "half written");
  }
  const int held = ::open((folder / ".LANDFILL.failed.part-live01").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(command("LANDFILL", example("LANDFILL"), 1), 0) << err;
  ::close(held);
  std::vector<std::string> hidden;
  for (const std::string& name : entries(folder)) {
    if (name.starts_with(".")) hidden.push_back(name);
  }
  EXPECT_EQ(hidden, (std::vector<std::string>{".LANDFILL.failed.part-live01", ".TANKLEAK.failed.part-dead02"}));
}

// A job without distributions removes the grid files an earlier run left, so
// the set in place is never mixed.
TEST_F(RunCommand, FewerFilesReplaceTheWholeSet) {
  const std::string withGrid = example("LANDFILL");
  ASSERT_EQ(command("LANDFILL", withGrid, 1), 0) << err;
  std::string noGrid = withGrid.substr(0, withGrid.find("2           NTIMES")) + "0           NTIMES\r\n";
  ASSERT_EQ(command("LANDFILL", noGrid, 1), 0) << err;
  ASSERT_EQ(interactive("LANDFILL", noGrid, 1), 0);
  EXPECT_EQ(results(root / "command", "LANDFILL").size(), 2u);
  EXPECT_TRUE(results(root / "command", "LANDFILL") == results(root / "interactive", "LANDFILL"));
}

TEST_F(RunCommand, UsageErrorsAreOneLineWithStatusTwo) {
  writeFile(root / "command" / "JOB.INP", example("LAGOON"));
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case kCases[] = {
      {"run JOB.INP", "--program is required"},
      {"run JOB.INP --program 5", "--program"},
      {"run MISSING.INP --program 1", "MISSING.INP: no such input file"},
      {"run JOB.INP --program 3 --quiet --progress", "excludes"},
      {"frobnicate", "subcommand"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(shell(root / "command", "'" PLUMEX_BIN_DIR "/plumex' " + std::string(c.arguments)), 2);
    EXPECT_EQ(err.rfind("plumex: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
  EXPECT_EQ(entries(root / "command"), std::vector<std::string>{"JOB.INP"});
  EXPECT_EQ(shell(root / "command", "'" PLUMEX_BIN_DIR "/plumex' --version"), 0);
  EXPECT_EQ(out, "plumex " PLUMEX_PROJECT_VERSION "\n");
}

// Warnings of what the programs accept without a word: one line each, naming
// the file (and the record), and the files are still the programs' own.
TEST_F(RunCommand, WarningsDoNotChangeTheResults) {
  const std::string good = example("LANDFILL");
  struct Case {
    const char* what;
    std::string input;
    const char* warning;
  };
  const Case kCases[] = {
      {"decimal comma", edited(good, "0.15        V ", "0,15        V "), "LANDFILL.INP:2: holds 2 values"},
      {"retardation below 1", edited(good, "1.0         RETARD", "0.5         RETARD"), "RETARD = 0.5 is below 1"},
      {"negative decay", edited(good, "0.0         DECAY", "-0.01       DECAY"), "DECAY = -0.01 is negative"},
      {"no width", edited(good, "60.0        WIDTH", "0.0         WIDTH"), "WIDTH = 0"},
      // 3 (20/25) sqrt((0.15*15 + 8.6e-5)/(0.15*0.05 + 8.6e-5)) = 41.3 terms at x = 25
      {"too few terms", edited(good, "50          NTERMS", "20          NTERMS"), "NTERMS = 20 is likely too few"},
      // V t - x = 6 sqrt(D t) with V = 0.15, D = 2.25, x = 600: sqrt(t) = 100, t = 10000
      {"steady long before the end", edited(good, "7300.0  365.0", "14600.0 365.0"), "after t = 1e+04 add nothing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(command("LANDFILL", c.input, 1, "--quiet"), 0) << err;
    EXPECT_EQ(err.rfind("plumex: warning: LANDFILL.INP", 0), 0u) << err;
    EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    ASSERT_EQ(interactive("LANDFILL", c.input, 1), 0);
    EXPECT_TRUE(results(root / "command", "LANDFILL") == results(root / "interactive", "LANDFILL"));
  }
  EXPECT_EQ(command("LANDFILL", good, 1, "--quiet"), 0);
  EXPECT_EQ(err, "");
}

TEST_F(RunCommand, ProgressOnlyWhenAskedForWithoutATerminal) {
  ASSERT_EQ(command("LAGOON", example("LAGOON"), 3, "--progress"), 0) << err;
  EXPECT_EQ(out.find("plumex: running"), std::string::npos);
  // The line may not have been shown for a run this short; it is always cleared.
  EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  EXPECT_EQ(err.find_first_not_of(" \r"), err.find("plumex: running")) << err;
}

}  // namespace
}  // namespace plumex::test
