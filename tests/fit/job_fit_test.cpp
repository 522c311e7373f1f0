// plumex fit end to end on input-file jobs: observations made by the library
// from known values (the truth), the fit run through runFit, the result files
// read back.
#include "fit/job_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "fit/evaluation.hpp"
#include "fit/fit_file.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/plumex.hpp"
#include "run_fit.hpp"

namespace plumex::fit {
namespace {

const std::filesystem::path kData = PLUMEX_TEST_DATA_DIR;

// Each Folder empties its path first, so a file left by an earlier run (or an earlier loop case
// with the same name) cannot satisfy an existence check.
struct Folder {
  std::filesystem::path path;
  explicit Folder(const std::string& name) : path(std::filesystem::temp_directory_path() / ("plumex_job_fit_" + name)) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  // The temporary ofstream is closed at the end of the statement, so the text is flushed before
  // runFit reads it.
  void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
  std::string read(const std::string& name) const {
    std::ifstream in(path / name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The monitoring CSV of `job` at its wells and times 50 d .. 1000 d (20), with
// multiplicative noise exp(sigma z).
std::string monitoring(const Job& job, double sigma, std::uint64_t seed,
                       const std::vector<std::string>& names = {"1", "2", "3"}) {
  // One point per observation well of the job, in the job's order; names must hold at least NOBS
  // entries.
  std::vector<Point> wells;
  for (int j = 0; j < job.values.NOBS; ++j)
    wells.push_back({job.values.XOBS[j], job.values.YOBS[j], job.values.ZOBS[j]});
  std::vector<double> times;
  // 20 times, 50 d to 1000 d.
  for (int k = 1; k <= 20; ++k) times.push_back(50.0 * k);
  // Well-major: the value of well w at time k is at w * times.size() + k.
  const std::vector<double> c = breakthrough(job, wells, times);
  std::mt19937_64 engine(seed);
  // Uses the top 53 bits and adds 0.5, so the result lies strictly inside (0, 1) and std::log
  // below never sees 0; engine() >> 11 == 0 gives 2^-54.
  auto uniform = [&] { return (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53; };
  std::ostringstream csv;
  // 17 significant digits, so the fit reads back the same doubles the library computed.
  csv.precision(17);
  csv << "well,time,concentration\n";
  for (std::size_t w = 0; w < wells.size(); ++w)
    for (std::size_t k = 0; k < times.size(); ++k) {
      // Box-Muller: a standard normal draw from two uniforms; with sigma 0 the factor exp(0) is
      // exactly 1 and the data are noise free.
      const double z = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
      csv << names[w] << ',' << times[k] << ',' << c[w * times.size() + k] * std::exp(sigma * z) << '\n';
    }
  return csv.str();
}

// Reads estimates.csv: name -> estimate.
std::map<std::string, double> estimates(const std::string& csv) {
  std::map<std::string, double> out;
  std::istringstream in(csv);
  std::string line;
  // Skips the header line.
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto comma = line.find(',');
    // std::strtod stops at the next comma, so only the estimate column is read.
    out[line.substr(0, comma)] = std::strtod(line.c_str() + comma + 1, nullptr);
  }
  return out;
}

// Four log-scaled estimates whose bounds contain the true values set below (0.2, 10, 1 and 1.5).
const char* kFitFile =
    "job = \"WELLS.INP\"\n"
    "program = 1\n"
    "observations = \"monitoring.csv\"\n"
    "starts = 4\n"
    "[estimate]\n"
    "V = { initial = 0.5, min = 0.05, max = 2, log = true }\n"
    "ALPHAL = { initial = 20, min = 1, max = 100, log = true }\n"
    "ALPHATH = { initial = 2, min = 0.1, max = 20, log = true }\n"
    "source = { initial = 1, min = 0.1, max = 10, log = true }\n";

TEST(JobFit, NoiseFreeDataRecoveredAndEveryFileWritten) {
  Folder f("recovery");
  std::filesystem::copy_file(kData / "WELLS.INP", f.path / "WELLS.INP");
  Job truth = readJob(kData / "WELLS.INP", 1);
  truth.values.V = 0.2;
  truth.values.ALPHAL = 10;
  truth.values.ALPHATH = 1;
  truth.values.CO = 100 * 1.5;  // the source factor 1.5
  // Noise free (sigma 0), so the fit should recover the truth to about one part in a million.
  f.write("monitoring.csv", monitoring(truth, 0, 1));
  f.write("site.toml", kFitFile);

  std::ostringstream console, errors;
  // With the output folder left empty the results go to site.fit beside site.toml, where the reads
  // below look.
  ASSERT_EQ(runFit({f.path / "site.toml", {}, false, 2, false}, console, errors), 0) << errors.str();
  EXPECT_EQ(errors.str(), "");
  auto e = estimates(f.read("site.fit/estimates.csv"));
  // Each tolerance is the true value times 1e-6, a relative bound.
  EXPECT_NEAR(e["V"], 0.2, 0.2e-6);
  EXPECT_NEAR(e["ALPHAL"], 10, 10e-6);
  EXPECT_NEAR(e["ALPHATH"], 1, 1e-6);
  EXPECT_NEAR(e["source"], 1.5, 1.5e-6);
  // The report file holds exactly what was written to the console.
  EXPECT_EQ(f.read("site.fit/report.txt"), console.str());
  for (const char* name : {"residuals.csv", "WELLS_fit.INP"})
    EXPECT_TRUE(std::filesystem::exists(f.path / "site.fit" / name)) << name;
  // The fitted job runs with the estimates.
  Job fitted = readJob(f.path / "site.fit" / "WELLS_fit.INP", 1);
  EXPECT_NEAR(fitted.values.V, 0.2, 0.2e-6);
  // CO of the fitted job is the factor 1.5 times 100, as the truth was made.
  EXPECT_NEAR(fitted.values.CO, 150, 150e-6);
}

// A TOML job: short names, units in the bounds, named wells, and the fitted
// job written back as TOML that reads to the estimates.
TEST(JobFit, TomlJobBySiteParameters) {
  Folder f("toml");
  std::filesystem::copy_file(kData / "SITE.toml", f.path / "SITE.toml");
  jobs::JobDefinition truth = jobs::JobDefinition::fromToml(kData / "SITE.toml");
  truth.set("aquifer.hydraulic_conductivity", 7.5);  // V = 0.12 m/d
  truth.set("aquifer.dispersivity.longitudinal", 6);
  // The well names must match those of the TOML job for the CSV's well column to be accepted.
  f.write("wells.csv", monitoring(truth.derive(), 0, 1, {"MW-1", "MW-2", "MW-3"}));
  f.write("site.fit.toml",
          "job = \"SITE.toml\"\n"
          "observations = \"wells.csv\"\n"
          "starts = 3\n"
          "[estimate]\n"
          "hydraulic_conductivity = { initial = \"5 m/d\", min = \"0.5 m/d\", max = \"50 m/d\", log = true }\n"
          "ALPHAL = { initial = \"1000 cm\", min = \"1 m\", max = \"100 m\", log = true }\n");
  std::ostringstream console, errors;
  // Here the output folder is given, so results go to out rather than beside the fit file.
  ASSERT_EQ(runFit({f.path / "site.fit.toml", f.path / "out", false, 2, true}, console, errors), 0) << errors.str();
  auto e = estimates(f.read("out/estimates.csv"));
  EXPECT_NEAR(e["hydraulic_conductivity"], 7.5, 7.5e-6);
  EXPECT_NEAR(e["ALPHAL"], 6, 6e-6);
  // The report names the short name with the job's full key after it.
  EXPECT_NE(f.read("out/report.txt").find("hydraulic_conductivity (aquifer.hydraulic_conductivity)"),
            std::string::npos);
  jobs::JobDefinition fitted = jobs::JobDefinition::fromToml(f.path / "out" / "SITE_fit.toml");
  EXPECT_NEAR(fitted.value("aquifer.hydraulic_conductivity"), 7.5, 7.5e-6);
  EXPECT_NEAR(fitted.value("aquifer.dispersivity.longitudinal"), 6, 6e-6);
  // The fitted job is also written as an input file, where the conductivity of 7.5 appears as V =
  // 0.12.
  EXPECT_NEAR(readJob(f.path / "out" / "SITE_fit.INP", 1).values.V, 0.12, 0.12e-6);
}

// A bound of a TOML job's value is held to the range the job file allows it,
// as plumex run would hold the job written down with that value.
TEST(JobFit, BoundsOutsideTheTomlJobsRangeAreRefused) {
  Folder f("range");
  std::filesystem::copy_file(kData / "SITE.toml", f.path / "SITE.toml");
  f.write("m.csv", "well,time,concentration\nMW-1,100,1\nMW-2,100,1\nMW-3,100,1\n");
  f.write("f.toml",
          "job = \"SITE.toml\"\nobservations = \"m.csv\"\n[estimate]\n"
          "porosity = { initial = 0.3, min = 0.1, max = 1.5 }\n");
  std::ostringstream console, errors;
  EXPECT_EQ(runFit({f.path / "f.toml", {}, false, 1, true}, console, errors), 1);
  EXPECT_EQ(errors.str(), "plumex: f.toml:4: estimate.porosity.max = 1.5 is refused by the job: " +
                              (f.path / "SITE.toml").string() + ": aquifer.porosity = 1.5 must be > 0 and <= 1\n");
  // A refusal writes no results folder.
  EXPECT_FALSE(std::filesystem::exists(f.path / "f.fit"));
}

TEST(JobFit, RefusalsExitOneNamingTheKeyOrLine) {
  struct Case {
    const char* name;
    std::string fit, csv, message;
  };
  const std::string head = "job = \"WELLS.INP\"\nprogram = 1\nobservations = \"m.csv\"\n[estimate]\n";
  const std::string csv = "well,time,concentration\n1,100,1\n2,100,1\n3,100,1\n";
  const Case cases[] = {
      {"bound fails a check", head + "Z2 = { initial = 20, min = 15, max = 25 }\n", csv,
       "plumex: f.toml:5: estimate.Z2.max = 25 makes the job fail its check: Z2 must be <= thick\n"},
      {"outside the domain", head + "V = { initial = 1, min = 0.1, max = 2 }\n",
       "x,y,z,time,concentration\n10,0,5,100,1\n10,0,25,100,1\n",
       "plumex: m.csv:3: z must lie in the aquifer, 0 to THICK = 20\n"},
      {"unknown well", head + "V = { initial = 1, min = 0.1, max = 2 }\n",
       "well,time,concentration\n1,100,1\n9,100,1\n", "plumex: m.csv:3: unknown well \"9\"\n"},
      {"too few observations",
       head + "V = { initial = 1, min = 0.1, max = 2 }\nALPHAL = { initial = 10, min = 1, max = 50 }\n",
       "well,time,concentration\n1,100,1\n2,100,<0.1\n",
       "plumex: m.csv: 1 measured concentrations (non-detects not counted) for 2 estimated values\n"},
      {"unknown value", head + "VELOCITY = { initial = 1, min = 0.1, max = 2 }\n", csv,
       "plumex: f.toml:5: estimate.VELOCITY: the job has no value of that name\n"},
      {"a coordinate that is not a number", head + "V = { initial = 1, min = 0.1, max = 2 }\n",
       "x,y,z,time,concentration\n10,0,5,100,1\nnan,0,5,200,1\n",
       "plumex: m.csv:3: x \"nan\" is not a finite number\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f("refusal");
    std::filesystem::copy_file(kData / "WELLS.INP", f.path / "WELLS.INP");
    f.write("f.toml", c.fit);
    f.write("m.csv", c.csv);
    std::ostringstream console, errors;
    // Every refusal exits with 1, writes its one message to errors and creates no f.fit.
    EXPECT_EQ(runFit({f.path / "f.toml", {}, false, 1, true}, console, errors), 1);
    EXPECT_EQ(errors.str(), c.message);
    EXPECT_FALSE(std::filesystem::exists(f.path / "f.fit"));
  }
}

// Data no start can be fitted to: the message says what is wrong with them,
// naming the file (and the line where one observation is the cause).
TEST(JobFit, BadDataSaysWhatIsWrong) {
  struct Case {
    const char* name;
    const char* residuals;
    std::string csv, message;
  };
  // Well 3 lies 300 m down the flow: at t = 1 d the model gives 0 there.
  const Case cases[] = {
      {"every value a non-detect", "log", "well,time,concentration\n1,100,<1\n2,200,<1\n",
       "m.csv: 0 measured concentrations (non-detects not counted) for 1 estimated values"},
      {"every weight 0", "log", "well,time,concentration,sd\n1,100,0,1\n2,200,0,1\n",
       "m.csv: 0 measured concentrations with a weight above 0 for 1 estimated values (on the log scale the weight "
       "is concentration / sd, 0 for a concentration of 0)"},
      {"a weight too large", "log", "well,time,concentration,sd\n1,100,2,1\n3,1,1,1e-200\n",
       "m.csv:3: no start gave a solution: the weighted residual overflows (weight 1e+200, concentration 1, modelled 0 "
       "at the initial values); give smaller weights or values"},
      {"a value too large", "linear", "well,time,concentration\n3,1,1e300\n",
       "m.csv:2: no start gave a solution: the weighted residual overflows (weight 1, concentration 1e+300, modelled 0 "
       "at the initial values); give smaller weights or values"},
      {"values whose squares add up beyond a double", "linear", "well,time,concentration\n3,1,1e154\n3,2,1e154\n",
       "m.csv: no start gave a solution: the sum of the squared weighted residuals overflows at the initial values "
       "(the "
       "largest residual on line 2); give smaller weights or values"},
  };
  // Worked numbers behind the messages: on the log scale a concentration of 1 with sd 1e-200 gives
  // weight 1e200; 1e154 squared is 1e308, and two of them add up to 2e308, above the largest
  // double (about 1.8e308).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f("bad_data");
    std::filesystem::copy_file(kData / "WELLS.INP", f.path / "WELLS.INP");
    // One estimate (V), so each message counts against 1 estimated value; starts = 2 and the
    // residual scale come from the case.
    f.write("f.toml",
            std::string("job = \"WELLS.INP\"\nprogram = 1\nobservations = \"m.csv\"\nstarts = 2\nresiduals = \"") +
                c.residuals + "\"\n[estimate]\nV = { initial = 0.5, min = 0.05, max = 2, log = true }\n");
    f.write("m.csv", c.csv);
    std::ostringstream console, errors;
    EXPECT_EQ(runFit({f.path / "f.toml", {}, false, 1, true}, console, errors), 1);
    EXPECT_EQ(errors.str(), "plumex: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(f.path / "f.fit"));
  }
}

// A release history holds at most the 500 steps of program 4 (its
// JOB_fit.INP is a program 4 job); values whose squares overflow are refused
// before the inversion, which would have no solution.
TEST(JobFit, ReleaseHistoryRefusals) {
  // The library refuses a 501st step as the programs do.
  const Job base = readJob(kData / "RELEASE.INP", 4);
  // Exactly MAXSTEPS starts, 0, 10, 20 and on, each with level 1, pass validate.
  std::vector<double> starts(MAXSTEPS);
  for (std::size_t k = 0; k < starts.size(); ++k) starts[k] = 10.0 * k;
  EXPECT_NO_THROW(validate(histogramJob(base, starts, std::vector<double>(starts.size(), 1))));
  // One step more must be refused by the NHIST check.
  starts.push_back(10.0 * MAXSTEPS);
  try {
    validate(histogramJob(base, starts, std::vector<double>(starts.size(), 1)));
    ADD_FAILURE();
  } catch (const JobError& e) {
    EXPECT_EQ(e.check(), "NHIST");
  }

  // 0 through MAXSTEPS: 501 starts, one more than program 4 holds.
  std::string list = "0";
  for (int k = 1; k <= MAXSTEPS; ++k) list += ", " + std::to_string(k);
  struct Case {
    const char* name;
    std::string history, csv, message;
  };
  const std::string csv = "well,time,concentration\n1,400,40\n2,700,10\n3,1000,2\n";
  // A spacing of 1 d up to the last observation at 1000 d gives 1000 steps; 1e300 squared
  // overflows a double.
  const Case cases[] = {
      {"501 starts", "starts = [" + list + "]\n", csv,
       "h.toml:5: history.starts gives 501 steps, more than the 500 history steps program 4 holds"},
      {"a spacing of 1 d up to 1000 d", "spacing = 1\n", csv,
       "h.toml:4: history.spacing gives 1000 steps up to the last observation, more than the 500 history steps program "
       "4 holds"},
      {"a start that is not finite", "starts = [0, inf]\n", csv,
       "h.toml:5: history.starts must hold finite times >= 0"},
      {"a spacing in a unit an input file does not know", "spacing = \"1 d\"\n", csv,
       "h.toml:4: history.spacing: tMAX = \"1 d\": an input file's units are unknown, give a bare number"},
      {"values too large", "starts = [0]\n", "well,time,concentration\n1,400,1e300\n2,700,10\n",
       "m.csv:2: the weighted concentrations overflow when squared (weight 1, concentration 1e+300); give smaller "
       "weights or values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f("history_refusals");
    std::filesystem::copy_file(kData / "RELEASE.INP", f.path / "RELEASE.INP");
    f.write("m.csv", c.csv);
    f.write("h.toml", "job = \"RELEASE.INP\"\nprogram = 4\nobservations = \"m.csv\"\n[history]\n" + c.history);
    std::ostringstream console, errors;
    // A release-history fit; each case exits with 1 and writes no h.fit.
    EXPECT_EQ(runFit({f.path / "h.toml", {}, true, 1, true}, console, errors), 1);
    EXPECT_EQ(errors.str(), "plumex: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(f.path / "h.fit"));
  }
}

TEST(JobFit, ReleaseHistoryRecovered) {
  Folder f("history");
  std::filesystem::copy_file(kData / "RELEASE.INP", f.path / "RELEASE.INP");
  Job truth = readJob(kData / "RELEASE.INP", 4);  // steps 100, 50, 20 from 0, 365, 730 d
  std::string csv = monitoring(truth, 0, 1);
  // 5 % noise with its standard deviation given.
  std::istringstream in(csv);
  std::ostringstream noisy;
  noisy.precision(17);
  std::string line;
  std::getline(in, line);
  noisy << line << ",sd\n";
  std::mt19937_64 engine(3);
  auto uniform = [&] { return (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53; };
  while (std::getline(in, line)) {
    const auto comma = line.rfind(',');
    const double c = std::strtod(line.c_str() + comma + 1, nullptr);
    const double z = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
    // 5 % of the concentration but never less than 0.025 (5 % of 0.5), so a zero concentration
    // still gets a positive sd.
    const double sd = 0.05 * std::max(c, 0.5);
    // Noise may push a value below 0; it is clipped to 0.
    noisy << line.substr(0, comma + 1) << std::max(c + sd * z, 0.0) << ',' << sd << '\n';
  }
  f.write("m.csv", noisy.str());
  f.write("h.toml",
          "job = \"RELEASE.INP\"\nprogram = 4\nobservations = \"m.csv\"\n[history]\nstarts = [0, 365, 730]\n");
  std::ostringstream console, errors;
  ASSERT_EQ(runFit({f.path / "h.toml", {}, true, 1, true}, console, errors), 0) << errors.str();
  std::istringstream history(f.read("h.fit/history.csv"));
  std::getline(history, line);
  EXPECT_EQ(line, "step,start,end,concentration,se,lower95,upper95");
  // One row per step, each level within 5 % of the truth.
  for (double level : {100.0, 50.0, 20.0}) {
    ASSERT_TRUE(std::getline(history, line));
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    EXPECT_NEAR(std::strtod(fields[3].c_str(), nullptr), level, 0.05 * level) << line;
  }
  Job fitted = readJob(f.path / "h.fit" / "RELEASE_fit.INP", 4);
  // One history step per given start.
  EXPECT_EQ(fitted.values.NHIST, 3);

  // A regular spacing up to the last observation (1000 d) gives the same steps.
  f.write("s.toml", "job = \"RELEASE.INP\"\nprogram = 4\nobservations = \"m.csv\"\n[history]\nspacing = 365\n");
  ASSERT_EQ(runFit({f.path / "s.toml", {}, true, 1, true}, console, errors), 0) << errors.str();
  EXPECT_EQ(f.read("s.fit/history.csv"), f.read("h.fit/history.csv"));
}

// The job's velocity is wrong (0.5 m/d for 0.3): alternating the history with
// a fit of V finds both.
TEST(JobFit, ReleaseHistoryAlternatingWithTheVelocity) {
  Folder f("alternate");
  const Job truth = readJob(kData / "RELEASE.INP", 4);
  Job wrong = truth;
  // Only the job file carries the wrong V; the observations below come from the truth.
  wrong.values.V = 0.5;
  f.write("RELEASE.INP", inputFileText(wrong));
  f.write("m.csv", monitoring(truth, 0, 1));
  f.write("a.toml",
          "job = \"RELEASE.INP\"\nprogram = 4\nobservations = \"m.csv\"\nresiduals = \"linear\"\nstarts = 1\n"
          "[estimate]\nV = { initial = 0.5, min = 0.05, max = 2, log = true }\n"
          "[history]\nstarts = [0, 365, 730]\nalternate = 6\n");
  std::ostringstream console, errors;
  ASSERT_EQ(runFit({f.path / "a.toml", {}, true, 1, true}, console, errors), 0) << errors.str();
  // The velocity within 1 % of 0.3 in both the estimates and the fitted job.
  EXPECT_NEAR(estimates(f.read("a.fit/estimates.csv"))["V"], 0.3, 0.3 * 0.01);
  const Job fitted = readJob(f.path / "a.fit" / "RELEASE_fit.INP", 4);
  EXPECT_NEAR(fitted.values.V, 0.3, 0.3 * 0.01);
  const double levels[] = {100, 50, 20};
  // Each history level within 2 % of the truth.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(fitted.values.HCONC[k], levels[k], 0.02 * levels[k]) << k;
}

}  // namespace
}  // namespace plumex::fit
