// What plumex fit reads and where it writes: regular files only (a FIFO, a
// device or a folder is refused at once), a results folder that replaces only
// an earlier results folder of fit's, and CSV files whose well names cannot
// shift a column or run as a spreadsheet formula.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "fit/job_fit.hpp"
#include "project_folder.hpp"
#include "run_fit.hpp"

namespace plumex::fit {
namespace {

using testing::ProjectFolder;

const char* kWellsFit =
    "job = \"WELLS.INP\"\nprogram = 1\nobservations = \"wells_monitoring.csv\"\nstarts = 2\n[estimate]\n"
    "V = { initial = 0.5, min = 0.05, max = 2, log = true }\n";

struct Outcome {
  int status;
  std::string errors;
};

Outcome fit(const std::filesystem::path& fitFile, std::optional<std::filesystem::path> out = {}, bool history = false) {
  std::ostringstream console, errors;
  const int status = runFit({fitFile, std::move(out), history, 1, true}, console, errors);
  return {status, errors.str()};
}

// Every reader of fit takes regular files only: a FIFO would block it for
// ever, /dev/zero fill the memory, and a folder read as empty.
TEST(FitReaders, WhatIsNotARegularFileIsRefusedAtOnce) {
  ProjectFolder p("readers");
  p.copy({"WELLS.INP", "SITE.toml", "wells_monitoring.csv"});
  ASSERT_EQ(::mkfifo((p.path / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(p.path / "folder");
  std::filesystem::create_directory(p.path / "folder.toml");
  const std::string dir = p.path.string() + "/";
  struct Case {
    std::string name, fitFile, job, observations, message;
  };
  const std::string fifo = dir + "fifo", folder = dir + "folder";
  const Case cases[] = {
      {"fit file FIFO", "fifo", "", "", fifo + ": is a FIFO, not a fit file"},
      {"fit file device", "/dev/zero", "", "", "/dev/zero: is a device, not a fit file"},
      {"fit file folder", "folder", "", "", folder + ": is a folder, not a fit file"},
      {"fit file missing", "absent.toml", "", "", dir + "absent.toml: no such fit file"},
      {"input-file job FIFO", "f.toml", "fifo", "wells_monitoring.csv", fifo + ": is a FIFO, not a job file"},
      {"input-file job device", "f.toml", "/dev/zero", "wells_monitoring.csv",
       "/dev/zero: is a device, not a job file"},
      {"input-file job folder", "f.toml", "folder", "wells_monitoring.csv", folder + ": is a folder, not a job file"},
      {"TOML job folder", "f.toml", "folder.toml", "wells_monitoring.csv",
       dir + "folder.toml: is a folder, not a job file"},
      {"observations FIFO", "f.toml", "WELLS.INP", "fifo", fifo + ": is a FIFO, not a CSV file of observations"},
      {"observations device", "f.toml", "WELLS.INP", "/dev/zero",
       "/dev/zero: is a device, not a CSV file of observations"},
      {"observations folder", "f.toml", "WELLS.INP", "folder",
       folder + ": is a folder, not a CSV file of observations"},
  };
  ::alarm(60);  // a reader that blocks ends the test instead of hanging it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.write("f.toml", "job = \"" + c.job + "\"\nprogram = 1\nobservations = \"" + c.observations +
                          "\"\n[estimate]\nV = { initial = 0.5, min = 0.05, max = 2 }\n");
    const std::filesystem::path fitFile = c.fitFile.front() == '/' ? c.fitFile : dir + c.fitFile;
    const Outcome o = fit(fitFile, p.path / "out");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.errors, "plumex: " + c.message + "\n");
  }
  // A TOML job that is a FIFO is looked at before it is opened, as an input file is.
  ASSERT_EQ(::mkfifo((p.path / "job.toml").c_str(), 0600), 0);
  p.write("f.toml", "job = \"job.toml\"\nobservations = \"wells_monitoring.csv\"\n");
  EXPECT_EQ(fit(p.path / "f.toml", p.path / "out").errors, "plumex: " + dir + "job.toml: is a FIFO, not a job file\n");
  ::alarm(0);
  EXPECT_FALSE(std::filesystem::exists(p.path / "out"));
}

// A name from the fit file reaches the terminal with its control characters escaped.
TEST(FitReaders, NamesInMessagesArePrintable) {
  ProjectFolder p("printable");
  p.copy({"WELLS.INP"});
  p.write("m\x1b[31m.csv", "well,time,concentration\n1,100,1\n9,100,1\n");
  p.write("f.toml",
          std::string(kWellsFit).replace(std::string(kWellsFit).find("wells_monitoring.csv"), 20, "m\\u001b[31m.csv"));
  EXPECT_EQ(fit(p.path / "f.toml").errors, "plumex: m\\x1b[31m.csv:3: unknown well \"9\"\n");
}

// --out names a folder that the results replace whole: only an earlier
// results folder of fit's is replaced, and only when it holds nothing the fit
// reads. Everything else is refused before any work, and left as it was.
TEST(FitResultsFolder, OnlyAnEarlierResultsFolderIsReplaced) {
  ProjectFolder p("results");
  p.copy({"WELLS.INP", "wells_monitoring.csv"});
  p.write("wells.fit.toml", kWellsFit);
  ASSERT_EQ(fit(p.path / "wells.fit.toml").status, 0);  // wells.fit.fit, an earlier results folder
  p.write("wells.fit.fit/copied.csv", p.read("wells_monitoring.csv"));
  std::string inside = kWellsFit;
  inside.replace(inside.find("wells_monitoring.csv"), 20, "wells.fit.fit/copied.csv");
  p.write("inside.toml", inside);
  const std::string dir = p.path.string();
  struct Case {
    const char* name;
    std::string fitFile;
    std::filesystem::path out;
    std::string message;
  };
  const Case cases[] = {
      {"the project folder", "wells.fit.toml", p.path,
       dir + ": not replaced: the folder is not one of plumex fit results (it has no .plumex-results of them); name "
             "another folder or remove it"},
      {"the project folder, with a slash", "wells.fit.toml", dir + "/",
       dir + ": not replaced: the folder is not one of plumex fit results (it has no .plumex-results of them); name "
             "another folder or remove it"},
      {"the fit file", "wells.fit.toml", p.path / "wells.fit.toml",
       dir + "/wells.fit.toml: not replaced: it is a file, not a folder of plumex fit results"},
      {"a results folder the observations are read from", "inside.toml", p.path / "wells.fit.fit",
       dir + "/wells.fit.fit: not replaced: it holds " + dir + "/wells.fit.fit/copied.csv, which this fit reads"},
  };
  const auto before = p.snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = fit(p.path / c.fitFile, c.out);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.errors, "plumex: " + c.message + "\n");
    EXPECT_EQ(p.snapshot(), before);
  }
}

// "--out DIR/" is the folder DIR (its missing parents made); a second run
// replaces it whole, and nothing is left beside it.
TEST(FitResultsFolder, TrailingSlashNamesTheFolder) {
  ProjectFolder p("slash");
  p.copy({"WELLS.INP", "wells_monitoring.csv"});
  p.write("wells.fit.toml", kWellsFit);
  const std::filesystem::path out = p.path.string() + "/runs/2024/results/";
  ASSERT_EQ(fit(p.path / "wells.fit.toml", out).errors, "");
  p.write("runs/2024/results/stale.txt", "from before");
  ASSERT_EQ(fit(p.path / "wells.fit.toml", out).errors, "");
  EXPECT_EQ(p.names(), (std::vector<std::string>{"WELLS.INP", "runs", "wells.fit.toml", "wells_monitoring.csv"}));
  const std::filesystem::path results = p.path / "runs" / "2024" / "results";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(results.parent_path()), {}), 1);
  EXPECT_EQ(p.read("runs/2024/results/.plumex-results"), "plumex fit results\n");
  EXPECT_FALSE(std::filesystem::exists(results / "stale.txt"));
  for (const char* name : {"estimates.csv", "residuals.csv", "report.txt", "WELLS_fit.INP"})
    EXPECT_TRUE(std::filesystem::is_regular_file(results / name)) << name;
}

// Well names of a TOML job with a comma, quotes, a line break and a formula's
// "=": residuals.csv quotes them (RFC 4180) and makes the formula text; the
// numbers stay as they were.
TEST(FitResultsFolder, WellNamesCannotShiftColumnsOrRunAsFormulas) {
  ProjectFolder p("names");
  p.copy({"SITE.toml"});
  std::string job = p.read("SITE.toml");
  for (auto [from, to] : {std::pair<std::string, std::string>{"\"MW-1\"", R"("MW-1, north")"},
                          {"\"MW-2\"", R"("MW \"2\"\ndeep")"},
                          {"\"MW-3\"", R"t("=HYPERLINK(\"http://x\")")t"}})
    job.replace(job.find(from), from.size(), to);
  p.write("SITE.toml", job);
  p.write("m.csv",
          "well,time,concentration\n"
          "\"MW-1, north\",365,20.5\n"
          "\"MW \"\"2\"\"\ndeep\",730,8.25\n"
          "\"=HYPERLINK(\"\"http://x\"\")\",1095,1.5\n");
  p.write("f.toml",
          "job = \"SITE.toml\"\nobservations = \"m.csv\"\nstarts = 1\n[estimate]\n"
          "hydraulic_conductivity = { initial = \"5 m/d\", min = \"0.5 m/d\", max = \"50 m/d\", log = true }\n");
  ASSERT_EQ(fit(p.path / "f.toml").errors, "");
  std::string csv = p.read("f.fit/residuals.csv");
  // The wells' points and the samples, as the job and m.csv give them.
  const char* rows[] = {
      "2,\"MW-1, north\",20,0,18,365,20.5,0,",
      "3,\"MW \"\"2\"\"\ndeep\",50,5,15,730,8.25,0,",
      "5,\"'=HYPERLINK(\"\"http://x\"\")\",100,10,18,1095,1.5,0,",
  };
  std::size_t at = csv.find('\n') + 1;
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    EXPECT_EQ(csv.compare(at, std::string(row).size(), row), 0) << csv.substr(at);
    at = csv.find('\n', at + std::string(row).size()) + 1;
  }
  EXPECT_EQ(at, csv.size());
}

}  // namespace
}  // namespace plumex::fit
