// The uncertainty file: what it reads, and each refusal as one whole line.
#include "mc/uncertainty_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "mc_fixture.hpp"

namespace plumex::mc {
namespace {

// A job in metres, days and mg/L with a few keys; units known to it: m, m/d,
// m/yr, d, yr, mg/L, ug/L.
JobUnitsOracle fakeJob() {
  // The keys the fake job knows; `has` answers from this set, so any other parameter name, such as
  // K, is refused as a value the job does not have.
  static const std::set<std::string> keys{"V", "ALPHAL", "ALPHATH", "RETARD", "DECAY", "CO", "source.factor"};
  JobUnitsOracle job;
  job.has = [](const std::string& key) { return keys.count(key) > 0; };
  // Splits "number unit" at the first space and converts the number into the job's metres, days
  // and mg/L; a bare number counts as already in job units. Example: "3 yr" gives 3 * 365.25 =
  // 1095.75 and "500 ug/L" gives 0.5.
  job.toJobUnits = [](const std::string& key, const std::string& quantity) {
    const auto space = quantity.find(' ');
    // std::stod throws on text that does not start with a number, so such a quantity fails here
    // before its unit is checked.
    const double number = std::stod(quantity.substr(0, space));
    const std::string unit = space == std::string::npos ? "" : quantity.substr(space + 1);
    if (unit == "m" || unit == "m/d" || unit == "d" || unit == "mg/L" || unit.empty()) return number;
    if (unit == "m/yr") return number / 365.25;
    if (unit == "yr") return number * 365.25;
    if (unit == "ug/L") return number / 1000;
    // The reader puts this text into its own refusal, after a "threshold <text>: " prefix for a
    // threshold.
    throw std::runtime_error("unknown unit \"" + unit + "\" for " + key);
  };
  // Thresholds are converted through this key, which is why an unknown threshold unit is reported
  // "for CO".
  job.concentrationKey = "CO";
  return job;
}

class UncertaintyFile : public ::testing::Test {
 protected:
  // Writes the text to U.toml in the scratch folder and reads it from there, so a relative job
  // path resolves against that folder.
  UncertaintyInput read(const std::string& text) {
    const auto path = folder_ / "U.toml";
    test::writeFile(path, text);
    return readUncertaintyFile(path, fakeJob());
  }
  // Returns the refusal's message and checks its exit status, which defaults to 1. "accepted"
  // marks text that was read without a refusal; an exception of another type escapes the test.
  std::string refusal(const std::string& text, int status = 1) {
    try {
      read(text);
    } catch (const tooling::Failure& e) {
      EXPECT_EQ(e.status(), status);
      return e.what();
    }
    return "accepted";
  }
  // A fresh scratch folder for each test, since gtest builds one fixture object per test.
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
  // The job path is taken relative to the uncertainty file's folder.
  EXPECT_EQ(uncertainty.job, folder_ / "LAGOON.INP");
  EXPECT_EQ(uncertainty.program, 3);
  EXPECT_EQ(uncertainty.realisations, 2000u);
  EXPECT_EQ(uncertainty.seed, 20261213u);
  EXPECT_EQ(uncertainty.sampling, SamplingMethod::random);
  EXPECT_TRUE(uncertainty.skipInvalid);
  // "5 mg/L" gives 5, the bare 10 stays 10, and "500 ug/L" gives 0.5 mg/L.
  EXPECT_EQ(uncertainty.thresholds, (std::vector<double>{5, 10, 0.5}));
  // The texts keep what was written, and a bare number comes back as its digits, for use in
  // reports.
  EXPECT_EQ(uncertainty.thresholdTexts, (std::vector<std::string>{"5 mg/L", "10", "500 ug/L"}));

  ASSERT_EQ(uncertainty.parameters.size(), 7u);
  std::vector<std::string> keys;
  for (const auto& p : uncertainty.parameters) keys.push_back(p.key);
  // Parameters keep the order of the file, not the order of the job's keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"V", "ALPHAL", "ALPHATH", "RETARD", "DECAY", "source.factor", "CO"}));
  const auto& v = uncertainty.parameters[0].distribution;
  EXPECT_EQ(v.kind, DistributionKind::lognormal);
  // A lognormal is stored as the logs of median and gsd: a = ln 0.5 and b = ln 2.
  EXPECT_DOUBLE_EQ(v.a, std::log(0.5));
  EXPECT_DOUBLE_EQ(v.b, std::log(2.0));
  EXPECT_EQ(uncertainty.parameters[2].ratioTo, "ALPHAL");
  const auto& decay = uncertainty.parameters[4].distribution;
  // mean 3 yr gives 1095.75 days, sd 1 yr gives 365.25, and min 0.5 yr gives 182.625; with no max
  // given, the upper bound is infinite.
  EXPECT_EQ(decay.a, 3 * 365.25);
  EXPECT_EQ(decay.b, 365.25);
  EXPECT_EQ(decay.lower, 0.5 * 365.25);
  EXPECT_TRUE(std::isinf(decay.upper));
  // Empirical values are held sorted: 0.5, 1.5, 1.0 becomes 0.5, 1.0, 1.5.
  EXPECT_EQ(uncertainty.parameters[5].distribution.values, (std::vector<double>{0.5, 1.0, 1.5}));
  // A constant of 2000 ug/L is stored in a as 2 mg/L.
  EXPECT_EQ(uncertainty.parameters[6].distribution.a, 2);
  ASSERT_EQ(uncertainty.correlations.size(), 1u);
  // A correlation names its parameters by index in the list: ALPHAL is 1 and RETARD is 3.
  EXPECT_EQ(uncertainty.correlations[0].first, 1u);
  EXPECT_EQ(uncertainty.correlations[0].second, 3u);
  EXPECT_EQ(uncertainty.correlations[0].rho, 0.3);
}

TEST_F(UncertaintyFile, EmpiricalValuesFromACsvColumnWithAUnit) {
  // Line C has an empty V field, which is skipped rather than refused, so only three values
  // remain.
  test::writeFile(folder_ / "k.csv", "well,V\nA,1.5\nB,0.25\nC,\nD,3\n");
  const auto uncertainty = read(
      "job = \"J.toml\"\n[parameters]\n"
      "V = { dist = \"empirical\", csv = \"k.csv\", column = \"V\", unit = \"m/yr\" }\n");
  // The defaults: program 0 for a TOML job, 1000 realisations and Latin hypercube sampling.
  EXPECT_EQ(uncertainty.program, 0);
  EXPECT_EQ(uncertainty.realisations, 1000u);
  EXPECT_EQ(uncertainty.sampling, SamplingMethod::latinHypercube);
  // The m/yr values are divided by 365.25 and then sorted.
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

// The CSV file of an empirical distribution as RFC 4180 has it: a quoted
// comma, a doubled quote or a line break stays in its field, and the columns
// after it keep their place.
TEST(UncertaintyCsv, QuotedFieldsKeepTheColumnsInPlace) {
  // Besides its quoted fields, this CSV has a CRLF ending, a "#" remark line, an empty line and a
  // row whose porosity is empty; the expected values show all of these are skipped, leaving 0.27,
  // 0.31 and 0.33.
  const std::string csv = "id,porosity\n\"C,1\",0.31\n\"C \"\"2\"\"\" , 0.27\r\n# a remark\n\n\"C\n3\",0.33\nC-4,\n";
  // Parses the header from text under the given name; the CSV is then read through the callback
  // below instead of from disk.
  const auto header = readUncertaintyHeaderText(
      "U.toml",
      "job = \"J.toml\"\n[parameters]\nV = { dist = \"empirical\", csv = \"k.csv\", column = \"porosity\" }\n");
  std::vector<std::filesystem::path> read;
  const auto uncertainty = readUncertaintyFile(header, fakeJob(), [&](const std::filesystem::path& path) {
    read.push_back(path);
    return csv;
  });
  // The callback is asked once, with the path exactly as written, since the header's name U.toml
  // has no folder.
  EXPECT_EQ(read, std::vector<std::filesystem::path>{"k.csv"});
  EXPECT_EQ(uncertainty.parameters[0].distribution.values, (std::vector<double>{0.27, 0.31, 0.33}));
  ASSERT_EQ(uncertainty.csvFiles.size(), 1u);
  // The digest is taken over the exact text the callback returned.
  EXPECT_EQ(uncertainty.csvFiles[0].sha256, sha256(csv));
}

// Refusals of a CSV file name it (made printable) and its line; a value that
// a unit makes overflow names the uncertainty file's line of the parameter.
TEST(UncertaintyCsv, RefusalsNameTheCsvFileAndItsLine) {
  struct Row {
    std::string file, unit, csv, message;
  };
  const Row rows[] = {
      {"a\\nb.csv", "", "W\n1\n", "a\\nb.csv: no column \"V\" for \"V\""},
      {"k.csv", "", "V\n1.5\n\ninf\n", "k.csv:4: \"inf\" is not a finite number"},
      {"k.csv", "", "V\n1e400\n", "k.csv:2: \"1e400\" is beyond the range of a double"},
      {"k.csv", "", "V,W\n1,\"2\n", "k.csv:2: a quoted field has no closing quote"},
      {"k.csv", "", "V\n\"1\"x\n", "k.csv:2: text after the closing quote of a field"},
      {"k.csv", ", unit = \"yr\"", "V\n1.1235582092889474e307\n",
       "U.toml:3: \"V\": \"1.1235582092889474e+307 yr\" is beyond the range of a double in the job's units"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.csv);
    const auto header =
        readUncertaintyHeaderText("U.toml", "job = \"J.toml\"\n[parameters]\nV = { dist = \"empirical\", csv = \"" +
                                                row.file + "\", column = \"V\"" + row.unit + " }\n");
    try {
      // The callback ignores the path and returns the row's text.
      readUncertaintyFile(header, fakeJob(), [&](const std::filesystem::path&) { return row.csv; });
      // ADD_FAILURE rather than FAIL, so one accepted row does not stop the other rows being
      // checked.
      ADD_FAILURE() << "accepted";
    } catch (const tooling::Failure& e) {
      EXPECT_EQ(e.status(), 1);
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

TEST_F(UncertaintyFile, RefusalsNameTheFileTheLineAndTheKey) {
  const std::string head = "job = \"J.INP\"\nprogram = 1\n";
  struct Row {
    std::string text, message;
  };
  const Row rows[] = {
      {head + "colour = 3\n", "U.toml:3: unknown key \"colour\""},
      {"job = \"J.INP\"\n", "U.toml:1: an input file needs program = 1, 2, 3 or 4"},
      {"job = \"J.toml\"\nprogram = 2\n", "U.toml:2: program is for an input file; a TOML job names its own"},
      {head + "realisations = 0\n", "U.toml:3: realisations must be a whole number from 1 to 4294967295"},
      // A float beyond the range of an integer is no whole number (and no undefined conversion).
      {head + "realisations = 1e308\n", "U.toml:3: realisations must be a whole number from 1 to 4294967295"},
      {head + "seed = -1e300\n", "U.toml:3: seed must be a whole number >= 0"},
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
      {head + "[parameters]\nV = { dist = \"lognormal\", median = 1, gsd = 0.5 }\n",
       "U.toml:4: \"V\": gsd must be > 1"},
      {head + "[parameters]\nALPHATH = { ratio_to = \"ALPHAL\", dist = \"uniform\", min = \"1 m\", max = 2 }\n",
       "U.toml:4: \"ALPHATH\": a ratio is a bare number"},
      {head + "[parameters]\nALPHAL = { ratio_to = \"V\", dist = \"uniform\", min = 1, max = 2 }\n"
              "ALPHATH = { ratio_to = \"ALPHAL\", dist = \"uniform\", min = 1, max = 2 }\n",
       "U.toml:5: \"ALPHATH\": ratio_to must name a value that is not itself a ratio"},
      {head + "[parameters]\nV = { dist = \"constant\", value = 1 }\nCO = { dist = \"uniform\", min = 1, max = 2 }\n"
              "[correlations]\n\"V,CO\" = 0.5\n",
       "U.toml:7: correlation of \"V\", which does not vary"},
      {head +
           "[parameters]\nV = { dist = \"uniform\", min = 1, max = 2 }\nCO = { dist = \"uniform\", min = 1, max = 2 }\n"
           "[correlations]\n\"V,CO\" = 1.5\n",
       "U.toml:7: a rank correlation must lie between -1 and 1"},
      {head + "seed = [\n", "U.toml:3: Error while parsing array: encountered end-of-file"},
      // TOML's nan and inf are numbers, and a quantity may overflow in the job's unit.
      {head + "thresholds = [5, inf]\n", "U.toml:3: a threshold must be a finite number"},
      {head + "thresholds = [\"1e308 yr\"]\n", "U.toml:3: a threshold must be a finite number"},
      {head + "[parameters]\nV = { dist = \"normal\", mean = 1, sd = 1, min = 0.1, max = inf }\n",
       "U.toml:4: \"V\": inf is not a finite number"},
      {head + "[parameters]\nV = { dist = \"normal\", mean = 1, sd = 1, min = -inf }\n",
       "U.toml:4: \"V\": -inf is not a finite number"},
      {head + "[parameters]\nV = { dist = \"uniform\", min = nan, max = 2 }\n",
       "U.toml:4: \"V\": nan is not a finite number"},
      {head + "[parameters]\nV = { dist = \"lognormal\", median = 1, gsd = inf }\n",
       "U.toml:4: \"V\": inf is not a finite number"},
      {head + "[parameters]\nDECAY = { dist = \"uniform\", min = 0, max = \"1e308 yr\" }\n",
       "U.toml:4: \"DECAY\": \"1e308 yr\" is beyond the range of a double in the job's units"},
      {head + "[parameters]\nALPHATH = { ratio_to = \"ALPHAL\", dist = \"empirical\", values = [0.1], unit = \"m\" }\n",
       "U.toml:4: \"ALPHATH\": a ratio is a bare number"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(refusal(row.text), row.message);
  }
}

// A missing file exits with status 2, where every refusal of a file's content exits with 1;
// reading the header alone is enough to hit it.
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
