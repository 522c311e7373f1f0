// Monte Carlo runs end to end, checked against values known independently of
// the statistics: the base job's own values, the closed form of a scaled
// source, and the bytes of runs on other numbers of threads and ranks.
#include "mc/monte_carlo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#ifdef PLUMEX_MPIRUN
#include <mpi.h>
#endif

#include "command_status.hpp"
#include "figure_files.hpp"
#include "jobs/job_definition.hpp"
#include "mc/between_ranks.hpp"
#include "mc/figures.hpp"
#include "mc/statistics.hpp"
#include "mc_fixture.hpp"
#include "plumex/plumex.hpp"

namespace plumex::mc {
namespace {

namespace fs = std::filesystem;

using test::readCsv;

// The numbers of the point array `name` of a VTK image written in ascii.
std::vector<double> vtiArray(const fs::path& path, const std::string& name) {
  const std::string text = test::readFile(path);
  const auto start = text.find('>', text.find("Name=\"" + name + "\"")) + 1;
  std::stringstream in(text.substr(start, text.find("</DataArray>", start) - start));
  std::vector<double> values;
  for (double x; in >> x;) values.push_back(x);
  return values;
}

class MonteCarlo : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* job : {"SMALL.toml", "SMALL.INP"})
      fs::copy_file(fs::path(PLUMEX_TEST_DATA_DIR) / job, folder_ / job);
  }

  // Runs U.toml with `text`; returns the status, keeps the messages.
  int run(const std::string& text, int threads = 1, bool keep = false, const fs::path& checkpoint = {}) {
    test::writeFile(folder_ / "U.toml", text);
    McOptions options;
    options.checkpoint = checkpoint;
    options.file = folder_ / "U.toml";
    options.threads = threads;
    options.keepRealisations = keep;
    options.figures = figures_;
    options.progress = McOptions::Progress::never;
    console_.str("");
    errors_.str("");
    options.console = &console_;
    options.errors = &errors_;
    return plumex::test::commandStatus(errors_, [&] { runMonteCarlo(options); });
  }

  // The base job's values at its grid's nodes at its distribution time.
  std::vector<double> baseGrid() const {
    const Job job = jobs::JobDefinition::fromToml(folder_ / "SMALL.toml").derive();
    return distribution(job, jobGrid(job), job.values.TIMES);
  }

  // The base job's values at its wells and times, [well][time].
  std::vector<double> baseWells() const {
    const Job job = jobs::JobDefinition::fromToml(folder_ / "SMALL.toml").derive();
    const auto& d = job.values;
    std::vector<Point> wells;
    for (int w = 0; w < d.NOBS; ++w) wells.push_back({d.XOBS[w], d.YOBS[w], d.ZOBS[w]});
    return breakthrough(job, wells, jobOutputTimes(job));
  }

  fs::path folder_ = test::scratchFolder();
  std::ostringstream console_, errors_;
  figures::FigureStyle figures_;
};

TEST_F(MonteCarlo, ConstantParametersGiveTheBaseJobExactly) {
  ASSERT_EQ(run("job = \"SMALL.toml\"\nrealisations = 20\nthresholds = [\"1 mg/L\"]\n[parameters]\n"
                "\"aquifer.retardation\" = { dist = \"constant\", value = 1.5 }\n"),
            0)
      << errors_.str();
  const auto base = baseWells();
  const auto wells = readCsv(folder_ / "U.mc" / "wells.csv");
  ASSERT_EQ(wells.rows.size(), base.size());
  for (std::size_t v = 0; v < base.size(); ++v) {
    const auto& row = wells.rows[v];
    for (const char* column : {"mean", "p05", "p50", "p95"})
      EXPECT_EQ(std::stod(row[wells.column(column)]), base[v]) << column << " row " << v;
    EXPECT_EQ(row[wells.column("sd")], "0");
    EXPECT_EQ(row[wells.column("exceed_1")], base[v] > 1 ? "1" : "0");
  }
  // Metrics of the base job, found here by a plain search: the peak and the
  // last time it holds (none when it is 0); the first time above 1 mg/L, on the straight line between the output
  // times either side; the plume length, on the straight line between the
  // largest values of the last grid column (x = 0, 50, ..., 200, fastest in the
  // grid's values) with a node above 1 mg/L and of the next.
  const std::vector<double> times{0, 365, 730, 1095, 1460, 1825, 2190, 2555, 2920, 3285, 3650};
  const double none = std::nan("");
  std::vector<double> expected{none};
  for (std::size_t w = 0; w < 2; ++w) {
    const auto c = base.begin() + w * 11;
    std::size_t peak = 0;
    for (std::size_t t = 0; t < 11; ++t)
      if (c[t] >= c[peak]) peak = t;
    const auto above = std::find_if(c, c + 11, [](double x) { return x > 1; }) - c;
    expected.push_back(c[peak]);
    expected.push_back(c[peak] > 0 ? times[peak] : none);
    if (above == 11)
      expected.push_back(none);
    else if (above == 0)
      expected.push_back(times[0]);
    else
      expected.push_back(times[above - 1] + 365 * (1 - c[above - 1]) / (c[above] - c[above - 1]));
  }
  const auto grid = baseGrid();
  std::vector<double> column(5, 0.0);
  for (std::size_t node = 0; node < grid.size(); ++node) column[node % 5] = std::max(column[node % 5], grid[node]);
  std::size_t last = 5;
  while (last > 0 && !(column[last - 1] > 1)) --last;
  if (last == 0)
    expected.push_back(none);
  else if (last == 5)
    expected.push_back(200);
  else
    expected.push_back(50.0 * (last - 1) + 50 * (column[last - 1] - 1) / (column[last - 1] - column[last]));
  const auto metrics = readCsv(folder_ / "U.mc" / "metrics.csv");
  EXPECT_EQ(metrics.header,
            (std::vector<std::string>{"realisation", "peak:MW-1", "peak_time:MW-1", "first_above_1:MW-1", "peak:MW-2",
                                      "peak_time:MW-2", "first_above_1:MW-2", "plume_length_1:t=1825"}));
  ASSERT_EQ(metrics.rows.size(), 20u);
  for (const auto& row : metrics.rows)
    for (std::size_t k = 1; k < row.size(); ++k) {
      SCOPED_TRACE(metrics.header[k]);
      if (std::isnan(expected[k])) {
        EXPECT_EQ(row[k], "");
      } else {
        ASSERT_NE(row[k], "");
        EXPECT_NEAR(std::stod(row[k]), expected[k], 1e-12 * std::abs(expected[k]));
      }
    }
}

TEST_F(MonteCarlo, ScaledSourceFollowsTheClosedForm) {
  // C = s u with s ~ uniform(a, b): P(C > T) = (b - T / u) / (b - a) clipped to
  // [0, 1], and the p-th percentile u (a + (b - a) p); within 1 / N with LHS.
  const double a = 0.5, b = 1.5, T = 20;
  const int n = 400;
  ASSERT_EQ(run("job = \"SMALL.toml\"\nrealisations = 400\nseed = 7\nthresholds = [\"20 mg/L\"]\n[parameters]\n"
                "\"source.factor\" = { dist = \"uniform\", min = 0.5, max = 1.5 }\n"),
            0)
      << errors_.str();
  const auto base = baseWells();
  const auto wells = readCsv(folder_ / "U.mc" / "wells.csv");
  const char* columns[] = {"p05", "p10", "p25", "p50", "p75", "p90", "p95"};
  const double percents[] = {5, 10, 25, 50, 75, 90, 95};
  for (std::size_t v = 0; v < base.size(); ++v) {
    const double u = base[v];
    const auto& row = wells.rows[v];
    const double exceed = u > 0 ? std::clamp((b - T / u) / (b - a), 0.0, 1.0) : 0.0;
    EXPECT_NEAR(std::stod(row[wells.column("exceed_1")]), exceed, 1.0 / n + 1e-12) << "row " << v;
    for (std::size_t k = 0; k < 7; ++k)
      EXPECT_NEAR(std::stod(row[wells.column(columns[k])]), u * (a + (b - a) * percents[k] / 100),
                  2 * u * (b - a) / n + 1e-12 * u)
          << columns[k] << " row " << v;
    EXPECT_NEAR(std::stod(row[wells.column("mean")]), u * (a + b) / 2, u * (b - a) / n + 1e-12 * u);
  }
  const auto grid = baseGrid();
  const auto exceed = vtiArray(folder_ / "U.mc" / "grid_01.vti", "exceed_1");
  const auto mean = vtiArray(folder_ / "U.mc" / "grid_01.vti", "mean");
  ASSERT_EQ(exceed.size(), grid.size());
  ASSERT_EQ(mean.size(), grid.size());
  for (std::size_t node = 0; node < grid.size(); ++node) {
    const double u = grid[node];
    EXPECT_NEAR(exceed[node], u > 0 ? std::clamp((b - T / u) / (b - a), 0.0, 1.0) : 0.0, 1.0 / n + 1e-12) << node;
    EXPECT_NEAR(mean[node], u * (a + b) / 2, u * (b - a) / n + 1e-12 * u) << node;
  }
}

TEST_F(MonteCarlo, ABareThresholdAndAValueTypedInAnotherUnitSayTheirUnits) {
  // 20 and "20000 ug/L" are one threshold in a job in mg/L: the same probability, each line saying its unit.
  ASSERT_EQ(run("job = \"SMALL.toml\"\nrealisations = 40\nthresholds = [20, \"20000 ug/L\"]\n[parameters]\n"
                "\"source.factor\" = { dist = \"uniform\", min = 0.5, max = 1.5 }\n"
                "\"aquifer.dispersivity.longitudinal\" = { dist = \"uniform\", min = \"900 cm\", max = \"1100 cm\" }\n"
                "\"aquifer.hydraulic_conductivity\" = { dist = \"uniform\", min = \"4 m/d\", max = \"6 m/d\" }\n"),
            0)
      << errors_.str();
  // The samples are in the job's units; a key typed in another says which.
  const std::string samples = test::readFile(folder_ / "U.mc" / "samples.csv");
  EXPECT_EQ(samples.rfind("realisation,valid,source.factor,aquifer.dispersivity.longitudinal (m; typed cm),"
                          "aquifer.hydraulic_conductivity,V,",
                          0),
            0u)
      << samples.substr(0, samples.find('\n'));
  const std::string summary = test::readFile(folder_ / "U.mc" / "summary.txt");
  const auto probability = [&summary](const std::string& threshold) {
    const std::string line = "  P(C > " + threshold + " within the output times) = ";
    const std::size_t at = summary.find(line);
    return at == std::string::npos ? std::string("none") : summary.substr(at + line.size(), 6);
  };
  EXPECT_NE(probability("20 mg/L"), "none") << summary;
  EXPECT_EQ(probability("20 mg/L"), probability("20000 ug/L")) << summary;
  EXPECT_NE(summary.find("  first time above 20 mg/L: P50 "), std::string::npos) << summary;
}

TEST_F(MonteCarlo, SameBytesOnOneAndTwoThreads) {
  const std::string text =
      "job = \"SMALL.toml\"\nrealisations = 37\nseed = 3\nthresholds = [\"5 mg/L\", \"30 mg/L\"]\n[parameters]\n"
      "\"aquifer.hydraulic_conductivity\" = { dist = \"lognormal\", median = \"5 m/d\", gsd = 1.5 }\n"
      "\"aquifer.dispersivity.longitudinal\" = { dist = \"loguniform\", min = \"5 m\", max = \"20 m\" }\n"
      "\"aquifer.dispersivity.transverse_horizontal\" = { ratio_to = \"aquifer.dispersivity.longitudinal\", "
      "dist = \"uniform\", min = 0.05, max = 0.2 }\n"
      "\"aquifer.retardation\" = { dist = \"triangular\", min = 1.2, mode = 2, max = 4 }\n"
      "[correlations]\n\"aquifer.dispersivity.longitudinal,aquifer.retardation\" = 0.3\n";
  ASSERT_EQ(run(text, 1, true), 0) << errors_.str();
  fs::rename(folder_ / "U.mc", folder_ / "one");
  ASSERT_EQ(run(text, 2, true), 0) << errors_.str();
  std::vector<std::string> files{"samples.csv",     "wells.csv",   "metrics.csv",
                                 "sensitivity.csv", "summary.txt", "wells_realisations.npy",
                                 "grid.pvd",        "grid_01.vti", ".plumex-results"};
  if (figuresAvailable())
    files.insert(files.end(),
                 {"well_1.png", "well_2.png", "tornado_1.png", "tornado_2.png", "exceed_1_01.png", "exceed_2_01.png"});
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    const auto one = test::readFile(folder_ / "one" / file);
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, test::readFile(folder_ / "U.mc" / file));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "U.mc"), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(files.size()));
#ifdef PLUMEX_NUMPY_PYTHON
  // Every statistic of wells.csv recomputed by numpy from the realisations.
  const std::string check = std::string(PLUMEX_NUMPY_PYTHON) + " " + PLUMEX_TEST_DATA_DIR + "/check_wells.py " +
                            (folder_ / "U.mc").string() + " 5 30 > " + (folder_ / "numpy.log").string() + " 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << test::readFile(folder_ / "numpy.log");
#endif
  // The summary printed is the file's, followed by the time taken.
  EXPECT_EQ(console_.str().rfind(test::readFile(folder_ / "U.mc" / "summary.txt"), 0), 0u);
  EXPECT_NE(console_.str().find("time taken: "), std::string::npos);
}

// The figures read back from PLplot's SVG: units on every axis, the
// thresholds on the bands, the map's wells, scale bar and labelled contours,
// dates with a [time] origin; as PNG, their resolution and a 16 cm width.
TEST_F(MonteCarlo, FiguresToTheStandardOfPlot) {
  if (!figuresAvailable()) GTEST_SKIP() << "built without figures";
  const std::string text =
      "job = \"SMALL.toml\"\nrealisations = 40\nseed = 5\nthresholds = [\"5 mg/L\", \"30000 ug/L\"]\n"
      "[parameters]\n\"aquifer.hydraulic_conductivity\" = { dist = \"lognormal\", median = \"5 m/d\", gsd = 1.5 }\n";
  figures_.svg = true;
  figures_.log = true;
  ASSERT_EQ(run(text), 0) << errors_.str();
  const fs::path out = folder_ / "U.mc";
  const auto textOf = [&](const char* name) { return "\n" + plumex::test::svgText(test::readFile(out / name)); };
  for (const char* name : {"well_1.svg", "well_2.svg", "tornado_1.svg", "exceed_1_01.svg", "exceed_2_01.svg"}) {
    SCOPED_TRACE(name);
    const auto titles = plumex::test::axisTitles(textOf(name));
    EXPECT_GE(titles.size(), std::string(name).starts_with("tornado") ? 1u : 2u);
    for (const std::string& title : titles) EXPECT_TRUE(plumex::test::carriesUnit(title)) << title;
  }
  const std::string well = textOf("well_1.svg");
  for (const char* line :
       {"\nthreshold 5 mg/L\n", "\nthreshold 30 mg/L\n", "\ntime (d)\n", "\nconcentration (mg/L), log scale\n"})
    EXPECT_NE(well.find(line), std::string::npos) << line << " in\n" << well;
  // The map: 200 m wide, so a scale bar of 50 m (the 1-2-5 length nearest a
  // fifth of it); the wells by name; no north arrow off a site.
  const std::string map = textOf("exceed_1_01.svg");
  for (const char* line : {"\nMW-1\n", "\nMW-2\n", "\n50 m\n", "\nx (m)\n", "\ny (m)\n"})
    EXPECT_NE(map.find(line), std::string::npos) << line << " in\n" << map;
  EXPECT_EQ(map.find("\nN\n"), std::string::npos) << map;

  // With a [time] origin the time axis is in dates: ten years from 2020, every second one.
  std::ofstream(folder_ / "SMALL.toml", std::ios::app) << "\n[time]\norigin = 2020-01-01\n";
  figures_.log = false;
  ASSERT_EQ(run(text), 0) << errors_.str();
  const std::string dated = textOf("well_1.svg");
  for (const char* line : {"\ndate (year)\n", "\n2020\n", "\n2022\n", "\n2028\n"})
    EXPECT_NE(dated.find(line), std::string::npos) << line << " in\n" << dated;
  EXPECT_EQ(dated.find("\ntime (d)\n"), std::string::npos) << dated;

  figures_ = {};
  ASSERT_EQ(run(text), 0) << errors_.str();
  for (const char* name : {"well_1.png", "tornado_1.png", "exceed_1_01.png"}) {
    SCOPED_TRACE(name);
    const plumex::test::PngPage page = plumex::test::pngPage(test::readFile(out / name));
    EXPECT_EQ(page.width, 1890u);
    EXPECT_TRUE(page.physAfterIhdr);
    EXPECT_TRUE(page.everyCrcHolds);
    EXPECT_EQ(page.perMetreX, 11811u);
  }
}

TEST_F(MonteCarlo, RefusalsAreOneLineAndLeaveEarlierResultsAlone) {
  fs::create_directory(folder_ / "U.mc");
  test::writeFile(folder_ / "U.mc" / "wells.csv", "earlier results\n");
  test::writeFile(folder_ / "U.mc" / ".plumex-results", "plumex mc results\n");
  struct Row {
    std::string text;
    int status;
    std::string message;
  };
  const Row rows[] = {
      {"job = \"SMALL.toml\"\n[parameters]\n\"aquifer.velocity\" = { dist = \"normal\", mean = 1, sd = 1 }\n", 1,
       "plumex: U.toml:3: the job has no value \"aquifer.velocity\"\n"},
      {"job = \"SMALL.INP\"\nprogram = 1\n[parameters]\nV = { dist = \"normal\", mean = 0.1, sd = 0.02 }\n", 1,
       "plumex: U.toml:4: \"V\": a normal distribution without min reaches values the job refuses: "
       "V*ALPHAL+DSTAR must be > 0\n"},
      {"job = \"SMALL.INP\"\nprogram = 1\n[parameters]\nZ1 = { dist = \"uniform\", min = 0, max = 25 }\n", 1,
       "plumex: U.toml:4: \"Z1\": the upper end of its uniform distribution, 25, is a value the job refuses: "
       "Z1 must be < z2\n"},
      {"job = \"SMALL.INP\"\nprogram = 1\n[parameters]\n\"XOBS(1)\" = { dist = \"uniform\", min = 40, max = 60 }\n", 1,
       "plumex: U.toml:4: \"XOBS(1)\": moves the wells, the output times or the grid, which stay those of the job\n"},
      {"job = \"ABSENT.toml\"\n", 2, "plumex: " + (folder_ / "ABSENT.toml").string() + ": no such job file\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(run(row.text), row.status);
    EXPECT_EQ(errors_.str(), row.message);
    EXPECT_EQ(test::readFile(folder_ / "U.mc" / "wells.csv"), "earlier results\n");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 4);  // jobs, U.toml, U.mc
}

// mc refuses exactly what the library's validate refuses: values it accepts
// (no flow with diffusion, a solute that grows, a patch of no width, a
// negative dispersivity within a dispersion >= 0) are evaluated, and every
// realisation is the library's value of that job (the median of equal values
// is that value, exactly).
TEST_F(MonteCarlo, ValuesTheLibraryAcceptsGiveTheLibrarysValues) {
  struct Row {
    const char* key;
    double value;
    double ProblemData::*field;
  };
  const Row kRows[] = {{"V", 0.0, &ProblemData::V},
                       {"DECAY", -2e-4, &ProblemData::DECAY},
                       {"WIDTH", 0.0, &ProblemData::WIDTH},
                       {"ALPHATV", -5e-4, &ProblemData::ALPHATV}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    ASSERT_EQ(run(std::string("job = \"SMALL.INP\"\nprogram = 1\nrealisations = 3\n[parameters]\n") + row.key +
                  " = { dist = \"constant\", value = " + std::to_string(row.value) + " }\n"),
              0)
        << errors_.str();
    Job job = readJob(folder_ / "SMALL.INP", 1);
    job.values.*row.field = row.value;
    validate(job);
    const auto& d = job.values;
    std::vector<Point> wells;
    for (int w = 0; w < d.NOBS; ++w) wells.push_back({d.XOBS[w], d.YOBS[w], d.ZOBS[w]});
    const std::vector<double> library = breakthrough(job, wells, jobOutputTimes(job));
    const auto csv = readCsv(folder_ / "U.mc" / "wells.csv");
    ASSERT_EQ(csv.rows.size(), library.size());
    for (std::size_t v = 0; v < library.size(); ++v) {
      EXPECT_EQ(std::stod(csv.rows[v][csv.column("p50")]), library[v]) << "row " << v;
    }
    fs::remove_all(folder_ / "U.mc");
  }
}

TEST_F(MonteCarlo, RealisationsThatFailTheChecksAreRefusedOrSkipped) {
  // Each end passes with the other value at the job's, but Z1 > Z2 happens.
  const std::string parameters =
      "[parameters]\nZ1 = { dist = \"uniform\", min = 0, max = 10 }\nZ2 = { dist = \"uniform\", min = 2, max = 20 }\n";
  const std::string head = "job = \"SMALL.INP\"\nprogram = 1\nrealisations = 50\nseed = 11\n";
  EXPECT_EQ(run(head + parameters), 1);
  const std::string message = errors_.str();
  EXPECT_EQ(message.rfind("plumex: U.toml: ", 0), 0u) << message;
  EXPECT_NE(message.find(" of 50 realisations fail the job's checks (#"), std::string::npos) << message;
  EXPECT_NE(message.find(": Z1 must be < z2"), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(folder_ / "U.mc"));

  ASSERT_EQ(run(head + "invalid = \"skip\"\n" + parameters), 0) << errors_.str();
  const auto samples = readCsv(folder_ / "U.mc" / "samples.csv");
  std::size_t skipped = 0;
  for (const auto& row : samples.rows) {
    const bool valid = std::stod(row[samples.column("Z1")]) < std::stod(row[samples.column("Z2")]);
    EXPECT_EQ(row[samples.column("valid")], valid ? "1" : "0");
    skipped += !valid;
  }
  EXPECT_GT(skipped, 0u);
  EXPECT_EQ(readCsv(folder_ / "U.mc" / "metrics.csv").rows.size(), 50 - skipped);
  EXPECT_NE(test::readFile(folder_ / "U.mc" / "summary.txt")
                .find("realisations: 50 (" + std::to_string(50 - skipped) + " evaluated, " + std::to_string(skipped) +
                      " skipped as invalid)"),
            std::string::npos);
}

TEST_F(MonteCarlo, ACheckpointedRunContinuesToTheSameBytes) {
  const std::string text =
      "job = \"SMALL.toml\"\nrealisations = 70\nseed = 9\nthresholds = [\"20 mg/L\"]\n[parameters]\n"
      "\"aquifer.porosity\" = { dist = \"uniform\", min = 0.2, max = 0.4 }\n"
      "\"source.factor\" = { dist = \"lognormal\", mean = 1, sd = 0.5 }\n";
  ASSERT_EQ(run(text, 1, true), 0) << errors_.str();
  fs::rename(folder_ / "U.mc", folder_ / "plain");
  const fs::path checkpoint = folder_ / "checkpoint";
  ASSERT_EQ(run(text, 2, true, checkpoint), 0) << errors_.str();
  // Five blocks of 16 (the last of 6); an interruption loses some and cuts one short.
  const auto block = [&](const char* range) { return checkpoint / (std::string("block-") + range + ".bin"); };
  ASSERT_TRUE(fs::exists(block("64-70")));
  fs::remove(block("16-32"));
  fs::remove(block("64-70"));
  fs::resize_file(block("32-48"), fs::file_size(block("32-48")) / 2);
  fs::remove_all(folder_ / "U.mc");
  ASSERT_EQ(run(text, 2, true, checkpoint), 0) << errors_.str();
  EXPECT_TRUE(fs::exists(block("16-32")));
  for (const auto& entry : fs::directory_iterator(folder_ / "plain"))
    EXPECT_EQ(test::readFile(entry.path()), test::readFile(folder_ / "U.mc" / entry.path().filename()))
        << entry.path().filename();
  // Another input with the same folder is refused; the results stay.
  EXPECT_EQ(run(text + "\"aquifer.retardation\" = { dist = \"uniform\", min = 1, max = 2 }\n", 2, true, checkpoint), 1);
  EXPECT_EQ(errors_.str(), "plumex: " + checkpoint.string() +
                               ": a checkpoint of another input (changed: uncertainty file); "
                               "give another folder or remove it\n");
  EXPECT_EQ(test::readFile(folder_ / "U.mc" / "wells.csv"), test::readFile(folder_ / "plain" / "wells.csv"));
}

#ifdef PLUMEX_MPIRUN
TEST(Communicator, WithoutMpirunNoMpiRuntimeStarts) {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"}) unsetenv(name);
  const auto comm = startCommunicator();
  EXPECT_EQ(comm->size(), 1);
  EXPECT_EQ(comm->rank(), 0);
  int started = 1;
  MPI_Initialized(&started);
  EXPECT_EQ(started, 0);
}

TEST_F(MonteCarlo, SameBytesOnOneTwoAndThreeRanks) {
  const std::string text =
      "job = \"SMALL.toml\"\nrealisations = 29\nseed = 5\nsampling = \"random\"\nthresholds = [\"10 mg/L\"]\n"
      "[parameters]\n\"aquifer.gradient\" = { dist = \"uniform\", min = 0.004, max = 0.008 }\n"
      "\"source.factor\" = { dist = \"normal\", mean = 1, sd = 0.3, min = 0.1 }\n";
  ASSERT_EQ(run(text, 2, true), 0) << errors_.str();
  setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
  setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
  // In the sanitizer build, Open MPI's own unfreed blocks are suppressed by
  // library name (tools/lsan.supp); its libraries have no frame pointers, so
  // only the slow unwinder finds those names. Other builds ignore the option.
  setenv("ASAN_OPTIONS", "fast_unwind_on_malloc=0:alloc_dealloc_mismatch=0", 1);
  for (int ranks : {1, 2, 3}) {
    SCOPED_TRACE(ranks);
    const fs::path out = folder_ / ("ranks" + std::to_string(ranks));
    const std::string command = std::string(PLUMEX_MPIRUN) + " --oversubscribe -np " + std::to_string(ranks) + " " +
                                PLUMEX_MC_RUNNER + " " + (folder_ / "U.toml").string() + " " + out.string() +
                                " 1 --keep > " + (folder_ / "mpirun.log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << test::readFile(folder_ / "mpirun.log");
    for (const auto& entry : fs::directory_iterator(folder_ / "U.mc"))
      EXPECT_EQ(test::readFile(entry.path()), test::readFile(out / entry.path().filename())) << entry.path().filename();
  }
}
#endif

}  // namespace
}  // namespace plumex::mc
