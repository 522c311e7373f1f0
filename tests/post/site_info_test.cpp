// plumex info and plumex check on a site job: examples/DRYCLEAN.toml (four
// species, two sources, a screened well, a control plane) run with `plumex
// run` in a scratch folder. The numbers shown are held against the library's
// evaluation of the same site job, and the first exceedance at the screened
// well against a linear interpolation between output times written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "child_command.hpp"
#include "files.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/results.hpp"
#include "plumex/site.hpp"
#include "tooling/text.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

const fs::path kDryclean = fs::path(PLUMEX_SOURCE_DIR) / "examples" / "DRYCLEAN.toml";

std::string fourDigits(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool hasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : lines(text)) {
    if (l == line) return true;
  }
  return false;
}

// The CSV row of `well` in an info wells table, split at commas (no quoting in these rows).
std::vector<std::string> wellRow(const std::string& csv, const std::string& well) {
  for (const std::string& l : lines(csv)) {
    if (!l.starts_with(well + ",")) continue;
    std::vector<std::string> cells{""};
    for (char ch : l) {
      if (ch == ',') {
        cells.emplace_back();
      } else {
        cells.back() += ch;
      }
    }
    return cells;
  }
  return {};
}

// The time a curve first rises above `standard`, linear between output times.
double firstAbove(const std::vector<double>& t, const std::vector<double>& c, double standard) {
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (!(c[i] > standard)) continue;
    if (i == 0) return t[0];
    return t[i - 1] + (standard - c[i - 1]) / (c[i] - c[i - 1]) * (t[i] - t[i - 1]);
  }
  return NAN;
}

class SiteInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "plumex-site-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    writeFile(root / "DRYCLEAN.toml", readFile(kDryclean));
    ASSERT_EQ(plumex({"run", "DRYCLEAN.toml"}), 0) << err;
    expected = evaluate(jobs::JobDefinition::fromToml(kDryclean).siteJob());
  }
  void TearDown() override { fs::remove_all(root); }

  int plumex(const std::vector<std::string>& args) {
    const ChildRun run = runChild(root, args);
    out = run.out, err = run.err;
    return run.status;
  }
  // A species' curve at a well, as the library evaluates it.
  std::vector<double> curve(const std::string& species, std::size_t well) const {
    const Quantity& q = expected.quantity(species);
    const auto first = q.wells.begin() + static_cast<std::ptrdiff_t>(expected.wellIndex(well, 0));
    return {first, first + static_cast<std::ptrdiff_t>(expected.wellTimes.size())};
  }

  fs::path root;
  std::string out, err;
  Results expected;
};

TEST_F(SiteInfo, EachSpeciesAgainstItsStandardWithScreensAndPlanes) {
  ASSERT_EQ(plumex({"info", "DRYCLEAN"}), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_TRUE(hasLine(out, "Species: PCE, TCE, cis-DCE, VC (mg/L)")) << out;
  EXPECT_TRUE(hasLine(out, "Well SW-1: x 350 m, y 20 m, screen 2-8 m")) << out;
  EXPECT_TRUE(hasLine(out, "Well MW-3: x 120 m, y 0 m, z 10 m")) << out;
  EXPECT_TRUE(hasLine(out, "Control plane stream: x 400 m, y -150 to 150 m, z 0 to 15 m")) << out;

  // Each species with its own standard (ug/L in the job, mg/L as run), and its files.
  const struct {
    const char* species;
    double standard;
  } kSpecies[] = {{"PCE", 0.005}, {"TCE", 0.005}, {"cis-DCE", 0.07}, {"VC", 0.002}};
  for (const auto& s : kSpecies) {
    SCOPED_TRACE(s.species);
    const std::string name = s.species;
    EXPECT_TRUE(hasLine(out, "Species " + name + " (standard " + tooling::shortestText(s.standard) + " mg/L):"));
    for (std::size_t w = 0; w < 2; ++w) {
      const std::vector<double> c = curve(name, w);
      const std::string well = expected.labels.wellNames[w];
      const double first = firstAbove(expected.wellTimes, c, s.standard);
      const double peak = *std::max_element(c.begin(), c.end());
      ASSERT_EQ(c.back(), peak);  // every curve still rises at the last time, 30 yr
      const std::string end = fourDigits(expected.wellTimes.back());
      EXPECT_TRUE(hasLine(out, "  well " + well + (w == 0 ? " (screen 2-8 m)" : "") + ", standard " +
                                   fourDigits(s.standard) + ": peak " + fourDigits(peak) + " at time " + end +
                                   ", above from " + (std::isnan(first) ? "- to -" : fourDigits(first) + " to " + end)))
          << out;
      const std::vector<std::string> row = wellRow(readFile(root / ("DRYCLEAN_" + name + "_wells.csv")), well);
      ASSERT_EQ(row.size(), 6u);
      EXPECT_EQ(std::stod(row[2]), peak);  // the library's double, written shortest
      if (std::isnan(first)) {
        EXPECT_EQ(row[4], "");
      } else {
        EXPECT_NEAR(std::stod(row[4]), first, 1e-12 * first);
      }
    }
    EXPECT_TRUE(fs::is_regular_file(root / ("DRYCLEAN_" + name + "_metrics.csv")));
  }

  // Each species' peak discharge across the stream, in the run's unit.
  EXPECT_TRUE(hasLine(out, "Control planes (peak discharge in mg/d and its time):")) << out;
  for (const Quantity& q : expected.quantities) {
    const double peak = *std::max_element(q.discharge.begin(), q.discharge.end());
    ASSERT_EQ(q.discharge.back(), peak);
    EXPECT_TRUE(hasLine(out, "  stream, " + q.name + ": peak " + tooling::messageNumber(peak) + " at time " +
                                 tooling::messageNumber(expected.planeTimes.back())))
        << q.name << "\n"
        << out;
  }
}

// --standard replaces every species' own; a species with neither is shown
// without metrics and leaves no files; --exact has no centre line to follow.
TEST_F(SiteInfo, StandardsGivenMissingAndRefused) {
  ASSERT_EQ(plumex({"info", "DRYCLEAN", "--standard", "0.01"}), 0) << err;
  EXPECT_TRUE(hasLine(out, "Species cis-DCE:")) << out;
  const std::vector<double> vc = curve("VC", 0);
  EXPECT_TRUE(hasLine(out, "  well SW-1 (screen 2-8 m), standard 0.01: peak " +
                               fourDigits(*std::max_element(vc.begin(), vc.end())) + " at time 1.096e+04, above from " +
                               fourDigits(firstAbove(expected.wellTimes, vc, 0.01)) + " to 1.096e+04"))
      << out;
  EXPECT_EQ(wellRow(readFile(root / "DRYCLEAN_VC_wells.csv"), "SW-1").at(1), "0.01");

  std::string job = readFile(kDryclean);
  const std::string vcStandard = "half_life = \"1.5 yr\"\nstandard = \"2 ug/L\"\n";
  ASSERT_NE(job.find(vcStandard), std::string::npos);
  job.replace(job.find(vcStandard), vcStandard.size(), "half_life = \"1.5 yr\"\n");
  writeFile(root / "NOVC.toml", job);
  ASSERT_EQ(plumex({"run", "NOVC.toml"}), 0) << err;
  ASSERT_EQ(plumex({"info", "NOVC"}), 0) << err;
  EXPECT_TRUE(hasLine(out, "Species VC (no standard: no plume metrics; --standard sets one):")) << out;
  EXPECT_TRUE(hasLine(out, "  well SW-1 (screen 2-8 m): peak " +
                               tooling::messageNumber(*std::max_element(vc.begin(), vc.end())) + " at time 10957.5"))
      << out;
  EXPECT_FALSE(fs::exists(root / "NOVC_VC_wells.csv"));
  EXPECT_TRUE(fs::exists(root / "NOVC_cis-DCE_wells.csv"));

  EXPECT_EQ(plumex({"info", "DRYCLEAN", "--standard", "0.01", "--exact"}), 1);
  EXPECT_EQ(err, "plumex: DRYCLEAN: a site job: --exact computes the centre line of a one-program job only\n");
}

// check estimates one program's run: a site job, run or not, is refused with
// one line that says why; a program's job not yet run is asked about.
TEST_F(SiteInfo, CheckRefusesASiteJobAndAsksAboutAJobNotRun) {
  const std::string why =
      ": a site job (species PCE, TCE, cis-DCE, VC): plumex check estimates the accuracy of one program's run (";
  EXPECT_EQ(plumex({"check", "DRYCLEAN"}), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "plumex: DRYCLEAN" + why +
                     "DRYCLEAN.INP, DRYCLEAN.LST), and a site job is evaluated in memory without one\n");
  writeFile(root / "NEVER.toml", readFile(kDryclean));
  EXPECT_EQ(plumex({"check", "NEVER"}), 1);
  EXPECT_EQ(err, "plumex: NEVER" + why + "NEVER.INP, NEVER.LST), and a site job is evaluated in memory without one\n");

  writeFile(root / "LANDFILL.toml", readFile(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LANDFILL.toml"));
  EXPECT_EQ(plumex({"check", "LANDFILL"}), 2);
  EXPECT_EQ(err, "plumex: cannot read LANDFILL.LST: No such file or directory (has the job been run?)\n");
}

}  // namespace
}  // namespace plumex::test
