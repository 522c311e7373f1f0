// The HTML report of a real job (the LAGOON example, run by plumex3 in a
// scratch folder): what the file holds, what it names as missing, and how it
// opens in headless Chromium: every section and figure in the DOM, no console
// message, no request for anything outside the file.
#include "report/report.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tooling/failure.hpp"

namespace plumex::report {
namespace {
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const kSections[] = {"input", "provenance", "check", "metrics", "figures", "monte-carlo"};
const char* const kFigures[] = {"btc", "plan_01", "section_01", "plan_02", "section_02"};

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("plumex-report-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    for (const char* file : {"LAGOON.INP", "LAGOON.toml"}) {
      fs::copy_file(fs::path(PLUMEX_SOURCE_DIR) / "examples" / file, folder_ / file);
    }
    const std::string run =
        "cd '" + folder_.string() + "' && printf 'LAGOON\\n' | '" PLUMEX_BIN_DIR "/plumex3' > run.log 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << readFile(folder_ / "run.log");
  }
  void TearDown() override { fs::remove_all(folder_); }

  void addRecords() {
    const fs::path data = PLUMEX_TEST_DATA_DIR;
    fs::copy_file(data / "LAGOON.run.json", folder_ / "LAGOON.run.json");
    fs::copy_file(data / "LAGOON_metrics.csv", folder_ / "LAGOON_metrics.csv");
    fs::create_directory(folder_ / "LAGOON.mc");
    fs::copy_file(data / "summary.txt", folder_ / "LAGOON.mc" / "summary.txt");
  }

  std::string stem() const { return (folder_ / "LAGOON").string(); }

  ReportOptions options() const {
    ReportOptions o;
    o.figures.standards = {10};
    return o;
  }

  fs::path folder_;
};

TEST_F(Report, HoldsEveryPartInOneFileWithoutUrls) {
  addRecords();
  const std::string name = writeReport(stem(), options());
  EXPECT_EQ(name, stem() + "_report.html");
  const std::string html = readFile(name);
  for (const char* id : kSections) {
    EXPECT_NE(html.find("<section id=\"" + std::string(id) + "\">"), std::string::npos) << id;
  }
  for (const char* figure : kFigures) {
    EXPECT_NE(html.find("<figure id=\"figure-" + std::string(figure) + "\">\n<svg"), std::string::npos) << figure;
  }
  EXPECT_EQ(html.find("http://"), std::string::npos);
  EXPECT_EQ(html.find("https://"), std::string::npos);
  // The input with the units of the TOML job and the derived velocity.
  EXPECT_NE(html.find("<td>aquifer.hydraulic_conductivity</td><td>15</td><td>m/d</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>V</td><td>0.3</td><td>m/d</td><td>V = K i / n</td>"), std::string::npos);
  // The provenance record, escaped; a quoted CSV field kept whole; the summary.
  EXPECT_NE(html.find("<td>values.TITLE</td><td>Seepage lagoon &lt;nitrate&gt; &amp; &quot;pond&quot;</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>outputs[2].bytes</td><td>8192</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>10</td><td>263.5</td><td>52,1</td>"), std::string::npos);
  EXPECT_NE(html.find("P50 peak at MW-2: 16.1 mg/L"), std::string::npos);
  EXPECT_NE(html.find("class=\"verdict pass\""), std::string::npos);
  // Nothing of the making is left beside the job.
  EXPECT_FALSE(fs::exists(name + ".part"));
  EXPECT_FALSE(fs::exists(stem() + "_report.figures"));
}

TEST_F(Report, MissingPartsAreNamed) {
  ReportOptions o = options();
  o.check = false;
  const std::string html = readFile(writeReport(stem(), o));
  for (const char* missing :
       {"No <code>LAGOON.run.json</code>", "Not run for this report", "No plume metrics", "No Monte Carlo results"}) {
    EXPECT_NE(html.find(missing), std::string::npos) << missing;
  }
}

TEST_F(Report, FaultyFilesStopWithTheirName) {
  std::ofstream(folder_ / "LAGOON.run.json") << "{\"version\": ";
  try {
    writeReport(stem(), options());
    ADD_FAILURE() << "a broken record was accepted";
  } catch (const tooling::Failure& stop) {
    EXPECT_EQ(stop.what(), stem() + ".run.json is not a JSON document");
    EXPECT_EQ(stop.status(), tooling::USAGESTATUS);
  }
  EXPECT_FALSE(fs::exists(stem() + "_report.html"));
  EXPECT_THROW(writeReport((folder_ / "NOJOB").string(), options()), tooling::Failure);

  fs::remove(folder_ / "LAGOON.run.json");
  ReportOptions o = options();
  o.check = false;
  o.monteCarlo = (folder_ / "U.mc").string();
  try {
    writeReport(stem(), o);
    ADD_FAILURE() << "a Monte Carlo folder without its summary was accepted";
  } catch (const tooling::Failure& stop) {
    EXPECT_EQ(stop.what(), "cannot read " + (folder_ / "U.mc" / "summary.txt").string());
    EXPECT_EQ(stop.status(), tooling::USAGESTATUS);
  }
  fs::create_directory(folder_ / "U.mc");
  std::ofstream(folder_ / "U.mc" / "summary.txt") << "realisations: 64\n";
  EXPECT_NE(readFile(writeReport(stem(), o)).find("realisations: 64"), std::string::npos);
}

// A TOML job that its reader refuses is input refused (status 1), in one line naming the file and line.
TEST_F(Report, RefusedTomlJobIsInputRefused) {
  std::string toml = readFile(folder_ / "LAGOON.toml");
  toml.replace(toml.find("porosity = 0.3"), 14, "porosity = 2.0");
  std::ofstream(folder_ / "LAGOON.toml", std::ios::trunc) << toml;
  const std::string command =
      "'" PLUMEX_BIN_DIR "/plumex' report '" + stem() + "' > '" + (folder_ / "report.log").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string log = readFile(folder_ / "report.log");
  EXPECT_EQ(log.rfind("plumex: " + stem() + ".toml:", 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_FALSE(fs::exists(stem() + "_report.html"));
}

// Chromium opening a page: the DOM it built, its console and its network log.
struct BrowserRun {
  int status = -1;
  std::string dom, log, netLog;
};

BrowserRun openInChromium(const fs::path& page, const fs::path& work, const std::string& extra = "") {
  fs::remove_all(work / "profile");
  const std::string flags =
      " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking"
      " --disable-component-update --disable-sync --host-resolver-rules='MAP * ~NOTFOUND'"
      " --user-data-dir='" +
      (work / "profile").string() + "' --enable-logging=stderr --log-level=0";
  const std::string command = "timeout 120 '" PLUMEX_CHROMIUM "'" + flags + " --log-net-log='" +
                              (work / "net.json").string() + "' " + extra + " 'file://" + page.string() + "' > '" +
                              (work / "dom.html").string() + "' 2> '" + (work / "browser.log").string() + "'";
  BrowserRun run;
  run.status = std::system(command.c_str());
  run.dom = readFile(work / "dom.html");
  run.log = readFile(work / "browser.log");
  run.netLog = readFile(work / "net.json");
  return run;
}

// Console lines, and requests to any host but the browser's own services.
std::vector<std::string> consoleMessages(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(":CONSOLE") != std::string::npos) lines.push_back(line);
  }
  return lines;
}
std::set<std::string> pageRequests(const std::string& netLog) {
  static const std::regex kUrl(R"re("url":"(https?://([^/"]*)[^"]*)")re");
  std::set<std::string> urls;
  for (std::sregex_iterator it(netLog.begin(), netLog.end(), kUrl), end; it != end; ++it) {
    const std::string host = (*it)[2];
    const bool browsers = host.ends_with("google.com") || host.ends_with("googleapis.com");
    if (!browsers) urls.insert((*it)[1]);
  }
  return urls;
}

TEST_F(Report, OpensInChromiumWithoutErrorsOrRequests) {
  if (std::string(PLUMEX_CHROMIUM).empty()) GTEST_SKIP() << "chromium is not installed: the report was not opened";
  // The checks first catch what they look for, on a page that asks for an
  // image from the network and writes to the console.
  std::ofstream(folder_ / "faulty.html") << "<!DOCTYPE html><html><body><img src=\"http://example.invalid/a.png\">"
                                            "<script>console.error('faulty page')</script></body></html>";
  const BrowserRun faulty = openInChromium(folder_ / "faulty.html", folder_, "--dump-dom");
  ASSERT_EQ(faulty.status, 0) << faulty.log;
  EXPECT_FALSE(consoleMessages(faulty.log).empty()) << faulty.log;
  EXPECT_EQ(pageRequests(faulty.netLog), std::set<std::string>{"http://example.invalid/a.png"});

  addRecords();
  const std::string name = writeReport(stem(), options());
  const BrowserRun run = openInChromium(name, folder_, "--dump-dom");
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(consoleMessages(run.log), std::vector<std::string>{});
  EXPECT_EQ(pageRequests(run.netLog), std::set<std::string>{});
  for (const char* id : kSections) {
    EXPECT_NE(run.dom.find("<section id=\"" + std::string(id) + "\">"), std::string::npos) << id;
  }
  for (const char* figure : kFigures) {
    const std::regex svg("<figure id=\"figure-" + std::string(figure) + "\">\\s*<svg[^>]*viewBox");
    EXPECT_TRUE(std::regex_search(run.dom, svg)) << figure;
  }

  // A screenshot for people to look at, kept in the test's working folder.
  const fs::path shot = fs::current_path() / "LAGOON_report.png";
  const BrowserRun shown =
      openInChromium(name, folder_, "--window-size=1000,4200 --screenshot='" + shot.string() + "'");
  EXPECT_EQ(shown.status, 0) << shown.log;
  EXPECT_GT(fs::file_size(shot), 10000u);
}

}  // namespace
}  // namespace plumex::report
