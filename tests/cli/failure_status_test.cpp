// One status per kind of failure, whatever the subcommand (the table of
// docs/input-and-failures.md): usage, a missing file or one that is no regular
// file, and a place not replaced 2; content refused 1; a read the system failed
// 4. Each row runs the command and checks its status and its whole one-line
// message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "command_folder.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

// The line of `text` that holds `part`, counted from 1.
int lineOf(const std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at == std::string::npos) throw std::runtime_error("no " + part);
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from);
  return text.replace(at, from.size(), to);
}

// A finished job (job/LANDFILL), the same job whose JOB.toml is a FIFO
// (fifo/LANDFILL) or cannot be read (eio/LANDFILL: a link to /proc/self/mem,
// a regular file whose first byte gives an input/output error), and job files
// of every kind of failure.
class FailureStatus : public CommandFolder {
 protected:
  void SetUp() override {
    CommandFolder::SetUp();
    job = readFile(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LANDFILL.toml");
    fs::create_directories(root / "job");
    writeFile(root / "job" / "LANDFILL.toml", job);
    ASSERT_EQ(shell(root / "job", "'" PLUMEX_BIN_DIR "/plumex' run LANDFILL.toml --quiet"), 0) << err;
    for (const char* folder : {"fifo", "eio"}) {
      fs::create_directories(root / folder);
      for (const auto& entry : fs::directory_iterator(root / "job")) {
        if (entry.path().extension() != ".toml") fs::copy_file(entry.path(), root / folder / entry.path().filename());
      }
    }
    ASSERT_EQ(::mkfifo((root / "fifo" / "LANDFILL.toml").c_str(), 0600), 0);
    fs::create_symlink("/proc/self/mem", root / "eio" / "LANDFILL.toml");
    fs::create_symlink("/proc/self/mem", root / "eio.toml");
    ASSERT_EQ(::mkfifo((root / "pipe.toml").c_str(), 0600), 0);
    fs::create_directories(root / "folder.toml");

    writeFile(root / "syntax.toml", "title = \"x\"\nprogram = = 1\n");
    writeFile(root / "nan.toml", replaced(job, "porosity = 0.3", "porosity = nan"));
    writeFile(root / "range.toml", replaced(job, "porosity = 0.3", "porosity = 1.3"));
    writeFile(root / "overflow.toml", replaced(job, "porosity = 0.3", "porosity = 1e-310"));
    writeFile(root / "control.toml", "\"a\\nb\\u0007\" = 1\n");
    std::string times = "[distribution]\ntimes = [";
    for (int k = 0; k < 1'000'000; ++k) times += "1, ";
    writeFile(root / "long.toml", times + "]\n");
    writeFile(root / "large.toml", "");
    fs::resize_file(root / "large.toml", std::uintmax_t{65} << 20);  // sparse: nothing to read is written
    writeFile(root / "only.toml", job);
    writeFile(root / "unknown_key.toml", "job = \"job/LANDFILL.toml\"\ncolour = 3\n");
    writeFile(root / "bad_site.toml", "[site]\neasting = nan\nnorthing = 1\nazimuth = 0\n");
  }

  std::string job;
};

TEST_F(FailureStatus, OneStatusPerKindAcrossSubcommands) {
  const int porosity = lineOf(job, "porosity = 0.3");
  const struct {
    std::string arguments;
    int status;
    std::string message;  // after "plumex: "
  } rows[] = {
      // Usage: 2.
      {"run", 2, "JOB is required (see plumex --help)"},
      {"run job/LANDFILL.INP", 2,
       "--program is required for an input file (1 to 4), or run the TOML job job/LANDFILL.toml"},
      {"run only.INP", 2, "only.INP: no such input file; the job is only.toml: plumex run only.toml"},
      {"new X --program 7", 2, "--program: Value 7 not in range 1 to 4 (see plumex --help)"},
      {"info job/LANDFILL --bogus", 2, "The following argument was not expected: --bogus (see plumex --help)"},
      // A quantity typed on the command line: its unit must be one of the
      // job's kind, and a bare standard far from the source is a unit slipped.
      {"info job/LANDFILL --standard '5 m'", 2, "--standard: 5 m: \"m\" is not a unit of the job's mg/L"},
      {"export job/LANDFILL --gis --standard abc", 2, "--standard: abc is not a number (see plumex --help)"},
      {"info job/LANDFILL --standard 0.005", 2,
       "--standard: 0.005 is 0.005 mg/L, below 1/1000 of the source's largest concentration, 250 mg/L; a unit "
       "slipped? (--force takes it)"},
      {"export job/LANDFILL --gis --standard 300000", 2,
       "--standard: 300000 is 300000 mg/L, above 1000 times the source's largest concentration, 250 mg/L; a unit "
       "slipped? (--force takes it)"},
      {"plot job/LANDFILL --standard '5 m'", 2, "--standard: 5 m: \"m\" is not a unit of the job's mg/L"},
      {"plot job/LANDFILL --standard 0.005", 2,
       "--standard: 0.005 is 0.005 mg/L, below 1/1000 of the source's largest concentration, 250 mg/L; a unit "
       "slipped? (--force takes it)"},
      {"info job/LANDFILL --above '1 d'", 2, "--above: 1 d: \"d\" is not a unit of the job's mg/L"},
      {"info job/LANDFILL --above 1e999", 2, "--above: 1e999 is not a finite number (see plumex --help)"},
      // A job file where mc or fit expect the file that names a job.
      {"mc job/LANDFILL.toml", 2,
       "LANDFILL.toml is a job file; plumex mc reads an uncertainty file that names it: job = \"LANDFILL.toml\", "
       "and the [parameters] that vary (see docs/mc.md)"},
      {"mc job/LANDFILL.INP", 2,
       "LANDFILL.INP is the input file of a job; plumex mc reads an uncertainty file that names it: job = "
       "\"LANDFILL.INP\", program = N, and the [parameters] that vary (see docs/mc.md)"},
      {"fit job/LANDFILL.toml", 2,
       "LANDFILL.toml is a job file; plumex fit reads a fit file that names it: job = \"LANDFILL.toml\", "
       "observations = \"OBS.csv\" and the [estimate] (see docs/fit.md)"},
      {"fit job/LANDFILL.INP", 2,
       "LANDFILL.INP is the input file of a job; plumex fit reads a fit file that names it: job = "
       "\"LANDFILL.INP\", program = N, observations = \"OBS.csv\" and the [estimate] (see docs/fit.md)"},
      // The two name an unknown key alike.
      {"mc unknown_key.toml", 1, "unknown_key.toml:2: unknown key \"colour\""},
      {"fit unknown_key.toml", 1, "unknown_key.toml:2: unknown key \"colour\""},
      // A file that is missing: 2.
      {"run none.toml", 2, "none.toml: no such job file"},
      {"run none.INP --program 1", 2, "none.INP: no such input file"},
      {"export job/LANDFILL --gis --site none.toml", 2, "--site: File does not exist: none.toml (see plumex --help)"},
      // A file that is no regular file: 2, and never opened.
      {"run folder.toml", 2, "folder.toml: is a folder, not a job file"},
      {"run pipe.toml", 2, "pipe.toml: is a FIFO, not a job file"},
      {"info fifo/LANDFILL --standard 1", 2, "fifo/LANDFILL.toml: is a FIFO, not a job file"},
      {"plot fifo/LANDFILL", 2, "fifo/LANDFILL.toml: is a FIFO, not a job file"},
      {"export fifo/LANDFILL --gis", 2, "fifo/LANDFILL.toml: is a FIFO, not a job file"},
      {"report fifo/LANDFILL --no-check", 2, "fifo/LANDFILL.toml: is a FIFO, not a job file"},
      {"plot job/LANDFILL --site pipe.toml", 2, "pipe.toml: is a FIFO, not a site file"},
      {"export job/LANDFILL --gis --site .", 2, "--site: File is actually a directory: . (see plumex --help)"},
      // A place plumex does not replace: 2.
      {"new job/LANDFILL.toml --program 1", 2, "job/LANDFILL.toml exists already; it is not overwritten"},
      // Content refused (syntax, value, range, size): 1.
      {"run syntax.toml", 1, "syntax.toml:2: Error while parsing value: could not determine value type"},
      {"run nan.toml", 1, "nan.toml:" + std::to_string(porosity) + ": aquifer.porosity = nan must be a finite number"},
      {"run range.toml", 1, "range.toml:" + std::to_string(porosity) + ": aquifer.porosity = 1.3 must be > 0 and <= 1"},
      {"run overflow.toml", 1, "overflow.toml: V = inf: an input file holds finite numbers only"},
      {"run control.toml", 1, "control.toml:1: unknown key a\\nb\\x07"},
      {"run long.toml", 1, "long.toml:2: distribution.times has 1000000 times, must have 1 to 500"},
      {"run large.toml", 1, "large.toml: holds 65 MiB, more than the 64 MiB a job file may hold"},
      {"export job/LANDFILL --gis --site bad_site.toml", 1,
       "bad_site.toml:2: site.easting = nan must be a finite number"},
      // A read the system failed: 4.
      {"run eio.toml", 4, "cannot read eio.toml: Input/output error"},
      {"info eio/LANDFILL --standard 1", 4, "cannot read eio/LANDFILL.toml: Input/output error"},
      {"report eio/LANDFILL --no-check", 4, "cannot read eio/LANDFILL.toml: Input/output error"},
      {"plot job/LANDFILL --site eio.toml", 4, "cannot read eio.toml: Input/output error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments);
    EXPECT_EQ(plumex(row.arguments), row.status);
    EXPECT_EQ(err, "plumex: " + row.message + "\n");
  }
  // Nothing was made of the refused jobs.
  for (const char* stem : {"syntax", "nan", "range", "overflow", "control", "long", "large", "eio"}) {
    EXPECT_FALSE(fs::exists(root / (std::string(stem) + ".INP"))) << stem;
  }
}

}  // namespace
}  // namespace plumex::test
