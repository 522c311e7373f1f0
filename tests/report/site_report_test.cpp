// plumex report on a site job: examples/DRYCLEAN.toml with a [time] origin,
// run with `plumex run` in a scratch folder. Each species has its findings
// against its own standard at the wells and the control plane, its curves and
// its figure; the wells and the control plane have their tables. The numbers
// shown are held against the library's evaluation of the same site job, a
// first exceedance against a linear interpolation between output times
// written here, and dates against the calendar of <chrono>.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "jobs/job_definition.hpp"
#include "plumex/results.hpp"
#include "plumex/site.hpp"
#include "tooling/text.hpp"

namespace plumex::report {
namespace {
namespace fs = std::filesystem;

const fs::path kDryclean = fs::path(PLUMEX_SOURCE_DIR) / "examples" / "DRYCLEAN.toml";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The part of `page` from `from` to the next `to` after it; empty when `from` is not there.
std::string between(const std::string& page, const std::string& from, const std::string& to) {
  const std::size_t start = page.find(from);
  if (start == std::string::npos) return "";
  return page.substr(start, page.find(to, start + from.size()) - start);
}

// "%.4g": the report's four significant digits for the values below 1e4.
std::string fourDigits(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

// The date of model time t in days after 1995-01-01, to the nearest day.
std::string dateOf(double t) {
  using namespace std::chrono;
  const sys_days day = sys_days{year{1995} / January / 1} + days{static_cast<long>(std::floor(t + 0.5))};
  const year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

TEST(SiteReport, EachSpeciesWithItsStandardTheWellsAndThePlanes) {
  const fs::path folder = fs::temp_directory_path() / ("plumex-site-report-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "DRYCLEAN.toml") << readFile(kDryclean) << "\n[time]\norigin = 1995-01-01\n";
  const std::string plumex = "cd '" + folder.string() + "' && '" PLUMEX_BIN_DIR "/plumex' ";
  ASSERT_EQ(std::system((plumex + "run DRYCLEAN.toml > run.log 2>&1").c_str()), 0) << readFile(folder / "run.log");
  ASSERT_EQ(std::system((plumex + "report DRYCLEAN > report.log 2>&1").c_str()), 0) << readFile(folder / "report.log");
  EXPECT_EQ(readFile(folder / "report.log"), "Wrote DRYCLEAN_report.html\n");
  const std::string page = readFile(folder / "DRYCLEAN_report.html");
  const Results expected = evaluate(jobs::JobDefinition::fromToml(kDryclean).siteJob());

  for (const char* section :
       {"findings", "input", "provenance", "check", "species", "site", "figures", "monte-carlo"}) {
    EXPECT_NE(page.find("<section id=\"" + std::string(section) + "\">"), std::string::npos) << section;
  }
  EXPECT_NE(page.find("<p class=\"missing\">Not available: DRYCLEAN: a site job (species PCE, TCE, cis-DCE, VC): "
                      "plumex check estimates the accuracy of one program&#39;s run (DRYCLEAN.INP, DRYCLEAN.LST), and "
                      "a site job is evaluated in memory without one.</p>"),
            std::string::npos);

  const struct {
    const char* species;
    double standard;
  } kSpecies[] = {{"PCE", 0.005}, {"TCE", 0.005}, {"cis-DCE", 0.07}, {"VC", 0.002}};
  const double end = expected.wellTimes.back();
  EXPECT_NE(page.find("<tr><td>Time origin</td><td>1995-01-01 (model time 0)</td></tr>"), std::string::npos);
  const std::string findings = between(page, "<section id=\"findings\">", "</section>");
  for (const auto& s : kSpecies) {
    SCOPED_TRACE(s.species);
    const std::string name = s.species;
    const Quantity& q = expected.quantity(name);
    // The supply well's findings: peak (still rising at 30 yr) and first exceedance.
    const auto first = q.wells.begin() + static_cast<std::ptrdiff_t>(expected.wellIndex(0, 0));
    const std::vector<double> c(first, first + static_cast<std::ptrdiff_t>(expected.wellTimes.size()));
    ASSERT_EQ(c.back(), *std::max_element(c.begin(), c.end()));
    const std::string head =
        "<tr><td>SW-1 (screen 2-8 m)</td><td>" + name + "</td><td>" + fourDigits(s.standard) + "</td><td>";
    const std::string tail = "</td><td>" + fourDigits(c.back()) + "</td><td>" + dateOf(end) + "</td></tr>";
    const auto above = std::find_if(c.begin(), c.end(), [&](double v) { return v > s.standard; });
    if (above == c.end()) {
      EXPECT_NE(findings.find(head + "never above</td><td>-" + tail), std::string::npos) << findings;
    } else {
      const std::size_t i = static_cast<std::size_t>(above - c.begin());
      const double t0 = expected.wellTimes[i - 1], t1 = expected.wellTimes[i];
      const double crossing = t0 + (s.standard - c[i - 1]) / (c[i] - c[i - 1]) * (t1 - t0);
      EXPECT_NE(findings.find(head + dateOf(crossing) + "</td><td>still above at " + dateOf(end) + tail),
                std::string::npos)
          << findings;
    }
    // Its curves, folded: the last output time's date, a column per well.
    const std::string part = between(page, "<h3 id=\"species-" + name + "\">", "<h3");
    ASSERT_TRUE(part.starts_with("<h3 id=\"species-" + name + "\">" + name + "</h3>")) << part.substr(0, 200);
    EXPECT_NE(part.find("<tr><td>" + dateOf(end) + "</td><td>" + fourDigits(c.back()) + "</td><td>" +
                        fourDigits(q.wells[expected.wellIndex(1, expected.wellTimes.size() - 1)]) + "</td></tr>"),
              std::string::npos)
        << part.substr(part.size() - 300);
    EXPECT_NE(page.find("<figure id=\"figure-" + name + "_btc\">"), std::string::npos);
    // Its peak discharge across the stream, in the unit of the run's planes table.
    const double peak = *std::max_element(q.discharge.begin(), q.discharge.end());
    const double peakTime = expected.planeTimes[static_cast<std::size_t>(
        std::find(q.discharge.begin(), q.discharge.end(), peak) - q.discharge.begin())];
    const std::string plane = between(findings, "<tr><td>stream</td><td>" + name + "</td>", "</tr>");
    EXPECT_TRUE(plane.ends_with("<td>" + fourDigits(peak) + "</td><td>" + dateOf(peakTime) + "</td>")) << plane;
  }
  EXPECT_NE(findings.find("<th>peak discharge (mg/d)</th><th>discharge peak date</th>"), std::string::npos);
  const std::string site = between(page, "<section id=\"site\">", "</section>");
  EXPECT_NE(site.find("<th>well</th><th>x (m)</th><th>y (m)</th><th>height or screen (m)</th>"), std::string::npos);
  EXPECT_NE(site.find("<tr><td>SW-1</td><td>350</td><td>20</td><td>screen 2-8 m</td></tr>"), std::string::npos);
  EXPECT_NE(site.find("<tr><td>MW-3</td><td>120</td><td>0</td><td>z 10</td></tr>"), std::string::npos);
  EXPECT_NE(site.find("<tr><td>stream</td><td>400</td><td>-150 to 150</td><td>0 to 15</td></tr>"), std::string::npos);
  fs::remove_all(folder);
}

// A one-species job with more wells than a program holds is evaluated in
// memory too: its report is the usual one, with the check named as not available.
TEST(SiteReport, AJobOfManyWellsHasItsReportWithoutTheCheck) {
  const fs::path folder = fs::temp_directory_path() / ("plumex-many-wells-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string job = readFile(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LANDFILL.toml");
  std::string wells;
  for (int k = 0; k < 12; ++k) {
    wells +=
        "[[wells]]\nname = \"X-" + std::to_string(k) + "\"\nx = " + std::to_string(50 + 20 * k) + "\ny = 0\nz = 18\n\n";
  }
  job.insert(job.find("[[wells]]"), wells);
  std::ofstream(folder / "MANY.toml") << job;
  const std::string plumex = "cd '" + folder.string() + "' && '" PLUMEX_BIN_DIR "/plumex' ";
  ASSERT_EQ(std::system((plumex + "run MANY.toml > run.log 2>&1").c_str()), 0) << readFile(folder / "run.log");
  ASSERT_EQ(std::system((plumex + "report MANY > report.log 2>&1").c_str()), 0) << readFile(folder / "report.log");
  const std::string page = readFile(folder / "MANY_report.html");
  EXPECT_NE(page.find("<p class=\"missing\">Not available: MANY: a site job: plumex check estimates the accuracy of "
                      "one program&#39;s run (MANY.INP, MANY.LST), and a site job is evaluated in memory without one."
                      "</p>"),
            std::string::npos);
  EXPECT_NE(page.find("<section id=\"findings\">"), std::string::npos);
  EXPECT_NE(page.find("<figure id=\"figure-btc\">"), std::string::npos);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace plumex::report
