// plumex fit on site jobs: several species fitted at once, screened wells,
// species-specific values by name. The observations are made by the library
// from known half-lives set on the site job directly (not through the keys
// the fit resolves), so that a key that reached the wrong species shows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "fit/job_fit.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/site.hpp"
#include "run_fit.hpp"

namespace plumex::fit {
namespace {

const std::filesystem::path kData = PLUMEX_TEST_DATA_DIR;
const std::filesystem::path kExamples = std::filesystem::path(PLUMEX_TEST_DATA_DIR) / "../../../examples";

struct Folder {
  std::filesystem::path path;
  explicit Folder(const std::string& name)
      : path(std::filesystem::temp_directory_path() / ("plumex_site_fit_" + name)) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
  std::string read(const std::string& name) const {
    std::ifstream in(path / name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// name -> estimate, from estimates.csv.
std::map<std::string, double> estimates(const std::string& csv) {
  std::map<std::string, double> out;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto comma = line.find(',');
    out[line.substr(0, comma)] = std::strtod(line.c_str() + comma + 1, nullptr);
  }
  return out;
}

// The observations "well,species,time,concentration" of `site` with the given
// half-lives (in species order) at its wells and `times`, every species.
std::string observed(SiteJob site, const std::vector<double>& halfLives, const std::vector<double>& times) {
  for (std::size_t i = 0; i < halfLives.size(); ++i) site.species[i].decay = std::numbers::ln2 / halfLives[i];
  site.times = times;
  site.planes.clear();
  site.gridTimes.clear();
  const Results r = evaluate(site);
  std::ostringstream csv;
  csv.precision(17);
  csv << "well,species,time,concentration\n";
  for (std::size_t w = 0; w < site.wells.size(); ++w)
    for (const Quantity& q : r.quantities)
      for (std::size_t k = 0; k < times.size(); ++k)
        csv << site.wells[w].name << ',' << q.name << ',' << times[k] << ',' << q.wells[r.wellIndex(w, k)] << '\n';
  return csv.str();
}

std::vector<double> every(double step, double last) {
  std::vector<double> t;
  for (double x = step; x <= last; x += step) t.push_back(x);
  return t;
}

const char* kChainFit =
    "job = \"CHAIN.toml\"\n"
    "observations = \"wells.csv\"\n"
    "starts = 3\n"
    "[estimate]\n"
    "\"species.A.half_life\" = { initial = \"300 d\", min = \"30 d\", max = \"3000 d\", log = true }\n"
    "\"species.B.half_life\" = { initial = \"2 yr\", min = \"30 d\", max = \"3000 d\", log = true }\n";

// Parent 400 d, daughter 250 d, at a point well and a screened well: both
// half-lives recovered from noise-free data, the fitted job written back.
TEST(SiteFit, ChainOfTwoSpeciesRecoversBothHalfLives) {
  Folder f("chain");
  std::filesystem::copy_file(kData / "CHAIN.toml", f.path / "CHAIN.toml");
  const SiteJob site = jobs::JobDefinition::fromToml(kData / "CHAIN.toml").siteJob();
  ASSERT_TRUE(site.wells[1].screen.has_value());
  f.write("wells.csv", observed(site, {400, 250}, every(100, 2000)));
  f.write("site.fit.toml", kChainFit);

  std::ostringstream console, errors;
  ASSERT_EQ(runFit({f.path / "site.fit.toml", f.path / "out", false, 2, true}, console, errors), 0) << errors.str();
  const auto e = estimates(f.read("out/estimates.csv"));
  EXPECT_NEAR(e.at("species.A.half_life"), 400, 400e-6);
  EXPECT_NEAR(e.at("species.B.half_life"), 250, 250e-6);
  const std::string report = f.read("out/report.txt");
  EXPECT_NE(report.find("species.A.half_life (species[1].half_life)"), std::string::npos) << report;
  EXPECT_NE(report.find("species.B.half_life (species[2].half_life)"), std::string::npos) << report;
  // residuals.csv names each observation's species; a screened well has no z.
  const std::string residuals = f.read("out/residuals.csv");
  EXPECT_TRUE(residuals.starts_with(
      "line,well,species,x,y,z,time,observed,nondetect,modelled,weight,residual\n2,MW-1,A,30,0,18,100,"))
      << residuals.substr(0, 200);
  EXPECT_NE(residuals.find("\n42,MW-2,A,80,5,,100,"), std::string::npos) << residuals;
  // The fitted job holds the estimates; no input file holds a site job.
  const jobs::JobDefinition fitted = jobs::JobDefinition::fromToml(f.path / "out" / "CHAIN_fit.toml");
  EXPECT_NEAR(fitted.value("species[1].half_life"), 400, 400e-6);
  EXPECT_NEAR(fitted.value("species[2].half_life"), 250, 250e-6);
  EXPECT_FALSE(std::filesystem::exists(f.path / "out" / "CHAIN_fit.INP"));
}

// The bundled dry cleaner: four species from two sources, a screened supply
// well; a few observations of PCE and VC give PCE's half-life back. (The
// bounds keep clear of the other species' half-lives: a chain needs a
// distinct rate for each species along it.)
TEST(SiteFit, DryCleanerFromAFewObservations) {
  Folder f("dryclean");
  std::filesystem::copy_file(kExamples / "DRYCLEAN.toml", f.path / "DRYCLEAN.toml");
  const SiteJob site = jobs::JobDefinition::fromToml(kExamples / "DRYCLEAN.toml").siteJob();
  const double year = 365.25;
  std::string csv = observed(site, {3 * year, 2.5 * year, 2 * year, 1.5 * year}, {15 * year, 25 * year});
  // Only PCE and VC were sampled.
  std::istringstream in(csv);
  std::string kept, line;
  while (std::getline(in, line))
    if (line.find(",TCE,") == std::string::npos && line.find(",cis-DCE,") == std::string::npos) kept += line + "\n";
  f.write("wells.csv", kept);
  f.write("dry.fit.toml",
          "job = \"DRYCLEAN.toml\"\nobservations = \"wells.csv\"\nstarts = 2\n[estimate]\n"
          "\"species.PCE.half_life\" = { initial = \"4.5 yr\", min = \"2.6 yr\", max = \"10 yr\", log = true }\n");
  std::ostringstream console, errors;
  ASSERT_EQ(runFit({f.path / "dry.fit.toml", f.path / "out", false, 2, true}, console, errors), 0) << errors.str();
  EXPECT_NEAR(estimates(f.read("out/estimates.csv")).at("species.PCE.half_life"), 3 * year, 3 * year * 1e-5);
}

TEST(SiteFit, RefusalsNameTheFileAndLine) {
  struct Case {
    const char* name;
    std::string estimate, csv, message;
    bool history = false;
  };
  const std::string estimateA = "\"species.A.half_life\" = { initial = \"300 d\", min = \"30 d\", max = \"3000 d\" }\n";
  const std::string csv = "well,species,time,concentration\nMW-1,A,100,1\nMW-2,B,100,1\n";
  const Case cases[] = {
      {"no species column", estimateA, "well,time,concentration\nMW-1,100,1\n",
       "plumex: wells.csv: the job has 2 species (A, B): give each observation's in a column \"species\"\n"},
      {"unknown species", estimateA, "well,species,time,concentration\nMW-1,A,100,1\nMW-2,TCE,100,1\n",
       "plumex: wells.csv:3: unknown species \"TCE\" (the job's: A, B)\n"},
      {"empty species", estimateA, "well,species,time,concentration\nMW-1,,100,1\n",
       "plumex: wells.csv:2: the species is empty\n"},
      {"unknown well", estimateA, "well,species,time,concentration\nMW-9,A,100,1\n",
       "plumex: wells.csv:2: unknown well \"MW-9\"\n"},
      {"a point outside the aquifer", estimateA, "x,y,z,species,time,concentration\n30,0,18,A,100,1\n30,0,25,B,100,1\n",
       "plumex: wells.csv:3: z must lie in the aquifer, 0 to THICK = 20\n"},
      {"a species the job does not have", "\"species.C.half_life\" = { initial = 1, min = 0.1, max = 2 }\n", csv,
       "plumex: f.toml:4: estimate.species.C.half_life: the job has no value of that name\n"},
      {"a value of every species", "half_life = { initial = 1, min = 0.1, max = 2 }\n", csv,
       "plumex: f.toml:4: estimate.half_life is ambiguous: species[1].half_life or species[2].half_life\n"},
      {"a history", estimateA, csv,
       "plumex: f.toml: --history estimates the source of a job without [[species]], [[sources]], screened wells "
       "and [[control_planes]]\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f("refusal");
    std::filesystem::copy_file(kData / "CHAIN.toml", f.path / "CHAIN.toml");
    f.write("f.toml", "job = \"CHAIN.toml\"\nobservations = \"wells.csv\"\n[estimate]\n" + c.estimate +
                          "[history]\nstarts = [0]\n");
    f.write("wells.csv", c.csv);
    std::ostringstream console, errors;
    EXPECT_EQ(runFit({f.path / "f.toml", {}, c.history, 1, true}, console, errors), 1);
    EXPECT_EQ(errors.str(), c.message);
    EXPECT_FALSE(std::filesystem::exists(f.path / "f.fit"));
  }
}

}  // namespace
}  // namespace plumex::fit
