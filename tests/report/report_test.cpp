// The HTML report of a real job (the LAGOON example, run by plumex3 in a
// scratch folder): what the file holds and in which order, what it names as
// missing, and how it opens in headless Chromium: every section and figure in
// the DOM, no console message, no request for anything outside the file; the
// same for the report of every bundled example, which must also stay within
// 2 MB; and the PDF Chromium prints of it.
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

#include "plumex/results.hpp"
#include "report/pdf.hpp"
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

// In the order of the page: findings first, provenance last.
const char* const kSections[] = {"findings", "monte-carlo", "figures", "method", "input", "check", "provenance"};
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

// "%.4g" of a value: the four significant digits of the report's numbers below 1e4.
std::string fourDigits(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

// The positions of the sections on the page, npos for one that is missing.
std::vector<std::size_t> sectionPositions(const std::string& html) {
  std::vector<std::size_t> at;
  for (const char* id : kSections) at.push_back(html.find("<section id=\"" + std::string(id) + "\">"));
  return at;
}

TEST_F(Report, HoldsEveryPartInOrderInOneFileWithoutUrls) {
  addRecords();
  const std::string name = writeReport(stem(), options());
  EXPECT_EQ(name, stem() + "_report.html");
  const std::string html = readFile(name);
  const std::vector<std::size_t> at = sectionPositions(html);
  for (std::size_t k = 0; k < at.size(); ++k) {
    ASSERT_NE(at[k], std::string::npos) << kSections[k];
    if (k > 0) {
      EXPECT_LT(at[k - 1], at[k]) << kSections[k];
    }
  }
  EXPECT_LT(html.find("<header>"), at.front());
  EXPECT_NE(html.find("<tr><td>Job</td><td>LAGOON</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<tr><td>Run</td><td>2026-12-13</td></tr>"), std::string::npos);
  for (const char* figure : kFigures) {
    EXPECT_NE(html.find("<figure id=\"figure-" + std::string(figure) + "\">\n<img alt=\"LAGOON_" + figure +
                        "\" src=\"data:image/png;base64,iVBORw0KGgo"),
              std::string::npos)
        << figure;
  }
  EXPECT_EQ(html.find("http://"), std::string::npos);
  EXPECT_EQ(html.find("https://"), std::string::npos);
  // The method from docs/model.md; the input with the units of the TOML job,
  // the derived velocity, and the job as its user typed it.
  EXPECT_NE(html.find("<h4>The governing equation</h4>"), std::string::npos);
  EXPECT_NE(html.find("<td>aquifer.hydraulic_conductivity</td><td>15</td><td>m/d</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>V</td><td>0.3</td><td>m/d</td><td>V = K i / n</td>"), std::string::npos);
  EXPECT_NE(html.find("hydraulic_conductivity = &quot;15 m/d&quot;\n"), std::string::npos);
  // The provenance record, folded and escaped; the summary.
  const std::string provenance = html.substr(at.back());
  EXPECT_TRUE(provenance.starts_with("<section id=\"provenance\">\n<h2>Provenance</h2>\n<details>\n")) << provenance;
  EXPECT_NE(provenance.find("<td>values.TITLE</td><td>Seepage lagoon &lt;nitrate&gt; &amp; &quot;pond&quot;</td>"),
            std::string::npos);
  EXPECT_NE(provenance.find("<td>outputs[2].bytes</td><td>8192</td>"), std::string::npos);
  EXPECT_NE(html.find("P50 peak at MW-2: 16.1 mg/L"), std::string::npos);
  EXPECT_NE(html.find("class=\"verdict pass\""), std::string::npos);
  // Nothing of the making is left beside the job.
  EXPECT_FALSE(fs::exists(name + ".part"));
  EXPECT_FALSE(fs::exists(stem() + "_report.figures"));
}

// The findings against the curves and grids as the run wrote them: crossing
// times interpolated linearly between output times here, four significant digits.
TEST_F(Report, FindingsStateEachWellsExceedanceAndPeak) {
  ReportOptions o = options();
  o.check = false;
  const std::string html = readFile(writeReport(stem(), o));
  const Results r = readResults(stem());
  const std::vector<double>& t = r.wellTimes;
  const std::vector<double>& all = r.quantity("concentration").wells;
  const std::vector<double> c(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(t.size()));  // MW-1
  const std::size_t peak = static_cast<std::size_t>(std::max_element(c.begin(), c.end()) - c.begin());
  std::size_t up = 0, down = 0;
  for (std::size_t i = 1; i < c.size(); ++i) {
    if (up == 0 && c[i - 1] <= 10 && c[i] > 10) up = i;
    if (c[i - 1] > 10 && c[i] <= 10) down = i;
  }
  ASSERT_TRUE(up > 0 && down > up && c.back() < 10);
  const auto crossing = [&](std::size_t i) {
    return t[i - 1] + (10 - c[i - 1]) / (c[i] - c[i - 1]) * (t[i] - t[i - 1]);
  };
  const std::string row = "<tr><td>MW-1</td><td>10</td><td>" + fourDigits(crossing(up)) + " d</td><td>" +
                          fourDigits(crossing(down)) + " d</td><td>" + fourDigits(c[peak]) + "</td><td>" +
                          fourDigits(t[peak]) + " d</td></tr>";
  EXPECT_NE(html.find(row), std::string::npos) << row;
  EXPECT_NE(html.find("<th>well</th><th>standard (mg/L)</th><th>first above</th><th>last above</th>"
                      "<th>peak (mg/L)</th><th>peak time</th>"),
            std::string::npos);
  // A well never above: said so.
  EXPECT_NE(html.find("<tr><td>MW-3</td><td>10</td><td>never above</td><td>-</td>"), std::string::npos);
  // The plume at the first distribution time: the furthest node above 10 mg/L along x on the
  // grid's vertical maxima bounds the length from below, the next node from above.
  const std::size_t nx = r.grid.x.size(), ny = r.grid.y.size(), nz = r.grid.z.size();
  const std::vector<double>& g = r.quantity("concentration").grid;
  std::size_t last = 0;
  for (std::size_t i = 0; i < nx; ++i)
    for (std::size_t k = 0; k < nz; ++k)
      for (std::size_t j = 0; j < ny; ++j)
        if (g[r.gridIndex(0, k, j, i)] > 10) last = i;
  const std::string plume = html.substr(html.find("<h3>Plume above the standard</h3>"));
  const std::string head = "<tr><td>" + fourDigits(r.gridTimes[0]) + " d</td><td>10</td><td>";
  const std::size_t cell = plume.find(head);
  ASSERT_NE(cell, std::string::npos) << plume.substr(0, 600);
  const double length = std::stod(plume.substr(cell + head.size()));
  EXPECT_GE(length, r.grid.x[last]);
  EXPECT_LE(length, r.grid.x[last + 1]);
}

TEST_F(Report, MissingPartsAreNamed) {
  ReportOptions o;
  o.check = false;
  const std::string html = readFile(writeReport(stem(), o));
  for (const char* missing : {"No <code>LAGOON.run.json</code>", "Not run for this report",
                              "No plume metrics: no standard", "No Monte Carlo results"}) {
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
  // A calibration folder without its estimates.
  o.fit = (folder_ / "F.fit").string();
  fs::create_directory(o.fit);
  try {
    writeReport(stem(), o);
    ADD_FAILURE() << "a calibration folder without its estimates was accepted";
  } catch (const tooling::Failure& stop) {
    EXPECT_EQ(stop.what(), "cannot read " + (folder_ / "F.fit" / "estimates.csv").string());
    EXPECT_EQ(stop.status(), tooling::USAGESTATUS);
  }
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

// Whether the DOM holds the figure `id` as an inline PNG (a plain search: a
// regular expression over a page of images overflows the stack).
bool holdsPngFigure(const std::string& dom, const std::string& id) {
  const std::string open = "<figure id=\"figure-" + id + "\">";
  const std::size_t at = dom.find(open);
  if (at == std::string::npos) return false;
  const std::size_t img = dom.find_first_not_of(" \n", at + open.size());
  return dom.compare(img, 4, "<img") == 0 && dom.find("src=\"data:image/png;base64,", img) < dom.find('>', img);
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
  for (const char* figure : kFigures) EXPECT_TRUE(holdsPngFigure(run.dom, figure)) << figure;

  // A screenshot for people to look at, kept in the test's working folder.
  const fs::path shot = fs::current_path() / "LAGOON_report.png";
  const BrowserRun shown =
      openInChromium(name, folder_, "--window-size=1000,4200 --screenshot='" + shot.string() + "'");
  EXPECT_EQ(shown.status, 0) << shown.log;
  EXPECT_GT(fs::file_size(shot), 10000u);
}

// Each bundled job run by `plumex run` (the LANDFILL job with its Monte Carlo
// run), reported with its accuracy check: findings before figures, at most
// 2 MB, and Chromium opens it without a console message or a request.
TEST_F(Report, EveryBundledExampleIsSmallAndOpensInChromium) {
  const std::string plumex = "cd '" + folder_.string() + "' && '" PLUMEX_BIN_DIR "/plumex' ";
  const fs::path examples = fs::path(PLUMEX_SOURCE_DIR) / "examples";
  for (const char* job : {"LAGOON", "LANDFILL", "PLANT", "TANKLEAK", "DRYCLEAN"}) {
    SCOPED_TRACE(job);
    const std::string name = job;
    for (const char* extension : {".toml", ".INP", "_mc.toml"}) {
      if (fs::exists(examples / (name + extension))) {
        fs::copy_file(examples / (name + extension), folder_ / (name + extension),
                      fs::copy_options::overwrite_existing);
      }
    }
    ASSERT_EQ(std::system((plumex + "run " + name + ".toml > run.log 2>&1").c_str()), 0)
        << readFile(folder_ / "run.log");
    std::string report = "report " + name;
    if (fs::exists(folder_ / (name + "_mc.toml"))) {
      ASSERT_EQ(std::system((plumex + "mc " + name + "_mc.toml > mc.log 2>&1").c_str()), 0)
          << readFile(folder_ / "mc.log");
      report += " --mc " + name + "_mc.mc";
    }
    ASSERT_EQ(std::system((plumex + report + " > report.log 2>&1").c_str()), 0) << readFile(folder_ / "report.log");
    const fs::path page = folder_ / (name + "_report.html");
    EXPECT_LE(fs::file_size(page), 2'000'000u);
    const std::string html = readFile(page);
    const std::size_t findings = html.find("<section id=\"findings\">");
    ASSERT_NE(findings, std::string::npos);
    EXPECT_LT(findings, html.find("<section id=\"figures\">"));
    EXPECT_LT(findings, html.find("<figure"));
    if (std::string(PLUMEX_CHROMIUM).empty()) continue;
    const BrowserRun run = openInChromium(page, folder_, "--dump-dom");
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(consoleMessages(run.log), std::vector<std::string>{});
    EXPECT_EQ(pageRequests(run.netLog), std::set<std::string>{});
    EXPECT_NE(run.dom.find("<section id=\"findings\">"), std::string::npos);
  }
  if (std::string(PLUMEX_CHROMIUM).empty()) GTEST_SKIP() << "chromium is not installed: the reports were not opened";
}

// `plumex report --pdf`: an A4 PDF of more than one page whose text holds the
// findings; without Chromium the command says what to install.
TEST_F(Report, PdfHoldsTheFindingsOnItsPages) {
  if (std::string(PLUMEX_CHROMIUM).empty()) GTEST_SKIP() << "chromium is not installed: no PDF was printed";
  const std::string command = "cd '" + folder_.string() +
                              "' && '" PLUMEX_BIN_DIR
                              "/plumex' report LAGOON --standard 10 --no-check --pdf > report.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile(folder_ / "report.log");
  EXPECT_EQ(readFile(folder_ / "report.log"), "Wrote LAGOON_report.html\nWrote LAGOON_report.pdf\n");
  const fs::path pdf = folder_ / "LAGOON_report.pdf";
  const std::string pages = (folder_ / "page").string();
  ASSERT_EQ(std::system(("pdftoppm -r 20 -png '" + pdf.string() + "' '" + pages + "'").c_str()), 0);
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder_))
    count += entry.path().filename().string().starts_with("page");
  EXPECT_GT(count, 1u);
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf.string() + "' '" + (folder_ / "text.txt").string() + "'").c_str()),
            0);
  const std::string text = readFile(folder_ / "text.txt");
  // The findings line of MW-1 (its numbers those of FindingsStateEachWellsExceedanceAndPeak's page).
  const std::string html = readFile(folder_ / "LAGOON_report.html");
  const std::string from = "<tr><td>MW-1</td>";
  const std::string row = html.substr(html.find(from), html.find("</tr>", html.find(from)) - html.find(from));
  std::string line;
  for (std::size_t at = row.find("<td>"); at != std::string::npos; at = row.find("<td>", at + 1)) {
    line += (line.empty() ? "" : " ") + row.substr(at + 4, row.find("</td>", at) - at - 4);
  }
  std::string flat;  // the text's runs of blanks as one
  for (char ch : text) {
    if (ch == ' ' && !flat.empty() && flat.back() == ' ') continue;
    flat += ch;
  }
  EXPECT_NE(flat.find("Findings"), std::string::npos) << flat.substr(0, 2000);
  EXPECT_NE(flat.find(line), std::string::npos) << line << "\n" << flat.substr(0, 2000);
  // What the page folds is printed open.
  EXPECT_NE(flat.find("the job was not run by plumex run"), std::string::npos);
}

// A calibration of tests/fit/data (`plumex fit` on the program-1 job WELLS):
// its estimates, each to four digits, after the findings, and its figures
// after plot's.
TEST(ReportOfAFit, HoldsTheEstimatesAndTheFitsFigures) {
  const fs::path folder = fs::temp_directory_path() / ("plumex-report-fit-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"WELLS.INP", "wells.fit.toml", "wells_monitoring.csv"}) {
    fs::copy_file(fs::path(PLUMEX_SOURCE_DIR) / "tests" / "fit" / "data" / name, folder / name);
  }
  const std::string in = "cd '" + folder.string() + "' && ";
  ASSERT_EQ(std::system((in + "printf 'WELLS\\n' | '" PLUMEX_BIN_DIR "/plumex1' > run.log 2>&1").c_str()), 0);
  ASSERT_EQ(std::system((in + "'" PLUMEX_BIN_DIR "/plumex' fit wells.fit.toml --threads 1 -q > fit.log 2>&1").c_str()),
            0)
      << readFile(folder / "fit.log");
  ASSERT_EQ(
      std::system(
          (in + "'" PLUMEX_BIN_DIR "/plumex' report WELLS --no-check --fit wells.fit.fit > report.log 2>&1").c_str()),
      0)
      << readFile(folder / "report.log");
  const std::string html = readFile(folder / "WELLS_report.html");
  const std::size_t findings = html.find("<section id=\"findings\">"), fit = html.find("<section id=\"fit\">");
  ASSERT_NE(fit, std::string::npos);
  EXPECT_LT(findings, fit);
  EXPECT_LT(fit, html.find("<section id=\"figures\">"));
  // Each estimate's row: the CSV's numbers (all below 1e4 here) as "%.4g".
  std::istringstream csv(readFile(folder / "wells.fit.fit" / "estimates.csv"));
  std::string line;
  std::getline(csv, line);
  int rows = 0;
  while (std::getline(csv, line)) {
    std::istringstream fields(line);
    std::string field, row = "<tr>";
    for (int k = 0; std::getline(fields, field, ','); ++k) {
      row += "<td>" + (k == 0 ? field : fourDigits(std::stod(field))) + "</td>";
    }
    EXPECT_NE(html.find(row + "</tr>"), std::string::npos) << row;
    ++rows;
  }
  EXPECT_EQ(rows, 3);  // V, ALPHAL, source
  for (const char* figure : {"btc", "fit-fit_breakthrough", "fit-fit_observed_fitted", "fit-fit_residuals"}) {
    EXPECT_TRUE(holdsPngFigure(html, figure)) << figure;
  }
  fs::remove_all(folder);
}

// Without a browser, or with one that fails, no PDF and a message saying why.
TEST_F(Report, PdfWithoutAWorkingBrowserSaysWhy) {
  ReportOptions o = options();
  o.check = false;
  const std::string html = writeReport(stem(), o);
  const std::string pdf = stem() + "_report.pdf";
  const struct {
    const char* browser;
    std::string message;
  } kCases[] = {
      {"/nonexistent/chromium", "cannot write " + pdf +
                                    ": Chromium is not installed (/nonexistent/chromium); install the package "
                                    "chromium (apt-get install chromium)"},
      {"/bin/false", "cannot write " + pdf + ": /bin/false failed to print " + html + " (exit status 1)"},
      {"/bin/true", "cannot write " + pdf + ": the PDF file is incomplete (empty)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.browser);
    try {
      writePdf(html, pdf, c.browser);
      ADD_FAILURE() << "a PDF without a working browser";
    } catch (const tooling::Failure& stop) {
      EXPECT_EQ(stop.what(), c.message);
      EXPECT_EQ(stop.status(), tooling::IOSTATUS);
    }
    EXPECT_FALSE(fs::exists(pdf));
  }
}

}  // namespace
}  // namespace plumex::report
