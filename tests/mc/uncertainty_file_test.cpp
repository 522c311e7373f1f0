// The uncertainty file: what it reads, and each refusal as one whole line.
#include "mc/uncertainty_file.hpp"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "mc_fixture.hpp"

namespace plumex::mc {
namespace {

// A job in metres, days and mg/L with a few keys; units known to it: m, m/d,
// m/yr, d, yr, mg/L, ug/L.
JobUnitsOracle fakeJob() {
  static const std::set<std::string> keys{"V", "ALPHAL", "ALPHATH", "RETARD", "DECAY", "CO", "source.factor"};
  JobUnitsOracle job;
  job.has = [](const std::string& key) { return keys.count(key) > 0; };
  job.toJobUnits = [](const std::string& key, const std::string& quantity) {
    const auto space = quantity.find(' ');
    const double number = std::stod(quantity.substr(0, space));
    const std::string unit = space == std::string::npos ? "" : quantity.substr(space + 1);
    if (unit == "m" || unit == "m/d" || unit == "d" || unit == "mg/L" || unit.empty()) return number;
    if (unit == "m/yr") return number / 365.25;
    if (unit == "yr") return number * 365.25;
    if (unit == "ug/L") return number / 1000;
    throw std::runtime_error("unknown unit \"" + unit + "\" for " + key);
  };
  job.concentrationKey = "CO";
  return job;
}

class UncertaintyFile : public ::testing::Test {
 protected:
  UncertaintyInput read(const std::string& text) {
    const auto path = folder_ / "U.toml";
    test::writeFile(path, text);
    return readUncertaintyFile(path, fakeJob());
  }
  std::string refusal(const std::string& text, int status = 1) {
    try {
      read(text);
    } catch (const tooling::Failure& e) {
      EXPECT_EQ(e.status(), status);
      return e.what();
    }
    return "accepted";
  }
  std::filesystem::path folder_ = test::scratchFolder();
};

TEST_F(UncertaintyFile, ReadsTheWholeExample) {
  const auto uncertainty = read(R"(job = "LAGOON.INP"
program = 3
realisations = 2000
seed = 20261213
sampling = "random"
thresholds = ["5 mg/L", 10, "500 ug/L"]
invalid = "skip"
[parameters]
"V" = { dist = "lognormal", median = "0.5 m/d", gsd = 2.0 }
"ALPHAL" = { dist = "loguniform", min = "5 m", max = "30 m" }
"ALPHATH" = { ratio_to = "ALPHAL", dist = "uniform", min = 0.05, max = 0.2 }
"RETARD" = { dist = "triangular", min = 1.2, mode = 2, max = 4 }
"DECAY" = { dist = "normal", mean = "3 yr", sd = "1 yr", min = "0.5 yr" }
"source.factor" = { dist = "empirical", values = [0.5, 1.5, 1.0] }
"CO" = { dist = "constant", value = "2000 ug/L" }
[correlations]
"ALPHAL,RETARD" = 0.3
)");
  EXPECT_EQ(uncertainty.job, folder_ / "LAGOON.INP");
  EXPECT_EQ(uncertainty.program, 3);
  EXPECT_EQ(uncertainty.realisations, 2000u);
  EXPECT_EQ(uncertainty.seed, 20261213u);
  EXPECT_EQ(uncertainty.sampling, SamplingMethod::random);
  EXPECT_TRUE(uncertainty.skipInvalid);
  EXPECT_EQ(uncertainty.thresholds, (std::vector<double>{5, 10, 0.5}));
  EXPECT_EQ(uncertainty.thresholdTexts, (std::vector<std::string>{"5 mg/L", "10", "500 ug/L"}));

  ASSERT_EQ(uncertainty.parameters.size(), 7u);
  std::vector<std::string> keys;
  for (const auto& p : uncertainty.parameters) keys.push_back(p.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"V", "ALPHAL", "ALPHATH", "RETARD", "DECAY", "source.factor", "CO"}));
  const auto& v = uncertainty.parameters[0].distribution;
  EXPECT_EQ(v.kind, DistributionKind::lognormal);
  EXPECT_DOUBLE_EQ(v.a, std::log(0.5));
  EXPECT_DOUBLE_EQ(v.b, std::log(2.0));
  EXPECT_EQ(uncertainty.parameters[2].ratioTo, "ALPHAL");
  const auto& decay = uncertainty.parameters[4].distribution;
  EXPECT_EQ(decay.a, 3 * 365.25);
  EXPECT_EQ(decay.b, 365.25);
  EXPECT_EQ(decay.lower, 0.5 * 365.25);
  EXPECT_TRUE(std::isinf(decay.upper));
  EXPECT_EQ(uncertainty.parameters[5].distribution.values, (std::vector<double>{0.5, 1.0, 1.5}));
  EXPECT_EQ(uncertainty.parameters[6].distribution.a, 2);
  ASSERT_EQ(uncertainty.correlations.size(), 1u);
  EXPECT_EQ(uncertainty.correlations[0].first, 1u);
  EXPECT_EQ(uncertainty.correlations[0].second, 3u);
  EXPECT_EQ(uncertainty.correlations[0].rho, 0.3);
}

TEST_F(UncertaintyFile, EmpiricalValuesFromACsvColumnWithAUnit) {
  test::writeFile(folder_ / "k.csv", "well,V\nA,1.5\nB,0.25\nC,\nD,3\n");
  const auto uncertainty = read("job = \"J.toml\"\n[parameters]\n"
                         "V = { dist = \"empirical\", csv = \"k.csv\", column = \"V\", unit = \"m/yr\" }\n");
  EXPECT_EQ(uncertainty.program, 0);
  EXPECT_EQ(uncertainty.realisations, 1000u);
  EXPECT_EQ(uncertainty.sampling, SamplingMethod::latinHypercube);
  EXPECT_EQ(uncertainty.parameters[0].distribution.values,
            (std::vector<double>{0.25 / 365.25, 1.5 / 365.25, 3 / 365.25}));
}

TEST_F(UncertaintyFile, EmpiricalCsvWithAByteOrderMarkAndItsRefusals) {
  // As a spreadsheet saves "CSV UTF-8": the mark is not part of the first name.
  test::writeFile(folder_ / "k.csv", "\xEF\xBB\xBFV,well\n1.5,A\n0.25,B\n");
  const std::string head = "job = \"J.toml\"\n[parameters]\nV = { dist = \"empirical\", csv = \"k.csv\", column = ";
  EXPECT_EQ(read(head + "\"V\" }\n").parameters[0].distribution.values, (std::vector<double>{0.25, 1.5}));
  // Values echoed into a message are made printable.
  EXPECT_EQ(refusal(head + "\"W\\u0001\" }\n"), (folder_ / "k.csv").string() + ": no column \"W\\x01\" for \"V\"");
  test::writeFile(folder_ / "k.csv", "V\n1.5\n2\x07\n");
  EXPECT_EQ(refusal(head + "\"V\" }\n"), (folder_ / "k.csv").string() + ":3: \"2\\x07\" is not a number");
}

TEST_F(UncertaintyFile, RefusalsNameTheFileTheLineAndTheKey) {
  const std::string head = "job = \"J.INP\"\nprogram = 1\n";
  struct Row {
    std::string text, message;
  };
  const Row rows[] = {
      {head + "colour = 3\n", "U.toml:3: unknown key colour"},
      {"job = \"J.INP\"\n", "U.toml:1: an input file needs program = 1, 2, 3 or 4"},
      {"job = \"J.toml\"\nprogram = 2\n", "U.toml:2: program is for an input file; a TOML job names its own"},
      {head + "realisations = 0\n", "U.toml:3: realisations must be a whole number from 1 to 4294967295"},
      {head + "sampling = \"sobol\"\n", "U.toml:3: sampling must be \"lhs\" or \"random\""},
      {head + "thresholds = [\"5 ppm\"]\n", "U.toml:3: threshold 5 ppm: unknown unit \"ppm\" for CO"},
      {head + "[parameters]\nK = { dist = \"uniform\", min = 1, max = 2 }\n", "U.toml:4: the job has no value \"K\""},
      {head + "[parameters]\nV = { dist = \"weibull\" }\n",
       "U.toml:4: \"V\": unknown distribution \"weibull\" (constant, uniform, loguniform, normal, lognormal, "
       "triangular, empirical)"},
      {head + "[parameters]\nV = { dist = \"normal\", mean = 1 }\n", "U.toml:4: \"V\": needs sd"},
      {head + "[parameters]\nV = { dist = \"normal\", mean = 1, sd = 1, mode = 2 }\n",
       "U.toml:4: \"V\": a normal distribution has no field mode"},
      {head + "[parameters]\nV = { dist = \"uniform\", min = 2, max = 1 }\n", "U.toml:4: \"V\": min must be <= max"},
      {head + "[parameters]\nV = { dist = \"lognormal\", median = 1, gsd = 0.5 }\n", "U.toml:4: \"V\": gsd must be > 1"},
      {head + "[parameters]\nALPHATH = { ratio_to = \"ALPHAL\", dist = \"uniform\", min = \"1 m\", max = 2 }\n",
       "U.toml:4: \"ALPHATH\": a ratio is a bare number"},
      {head + "[parameters]\nALPHAL = { ratio_to = \"V\", dist = \"uniform\", min = 1, max = 2 }\n"
              "ALPHATH = { ratio_to = \"ALPHAL\", dist = \"uniform\", min = 1, max = 2 }\n",
       "U.toml:5: \"ALPHATH\": ratio_to must name a value that is not itself a ratio"},
      {head + "[parameters]\nV = { dist = \"constant\", value = 1 }\nCO = { dist = \"uniform\", min = 1, max = 2 }\n"
              "[correlations]\n\"V,CO\" = 0.5\n",
       "U.toml:7: correlation of \"V\", which does not vary"},
      {head + "[parameters]\nV = { dist = \"uniform\", min = 1, max = 2 }\nCO = { dist = \"uniform\", min = 1, max = 2 }\n"
              "[correlations]\n\"V,CO\" = 1.5\n",
       "U.toml:7: a rank correlation must lie between -1 and 1"},
      {head + "seed = [\n", "U.toml:3: Error while parsing array: encountered end-of-file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(refusal(row.text), row.message);
  }
}

TEST_F(UncertaintyFile, AMissingFileIsAUsageError) {
  try {
    readUncertaintyHeader(folder_ / "absent.toml");
    FAIL();
  } catch (const tooling::Failure& e) {
    EXPECT_EQ(e.status(), 2);
    EXPECT_EQ(std::string(e.what()), (folder_ / "absent.toml").string() + ": no such uncertainty file");
  }
}

}  // namespace
}  // namespace plumex::mc
