// Monte Carlo runs of site jobs: a two-species chain whose parent's half-life
// is uncertain, checked against the fraction of the half-life's range where
// the library's value lies above the threshold (its crossings found here by
// bisection on plumex::evaluate), the same bytes on other numbers of threads
// and ranks and from a resumed checkpoint, the refusals, and the bundled
// example run by the command itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <sstream>

#include "command_status.hpp"
#include "jobs/job_definition.hpp"
#include "mc/figures.hpp"
#include "mc/monte_carlo.hpp"
#include "mc_fixture.hpp"
#include "plumex/site.hpp"

namespace plumex::mc {
namespace {

namespace fs = std::filesystem;
using test::readCsv;

// Each test gets its own scratch folder holding copies of CHAIN.toml and SMALL.toml, so a test can
// edit a job or delete results without touching the others.
class SiteMonteCarlo : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* job : {"CHAIN.toml", "SMALL.toml"})
      fs::copy_file(fs::path(PLUMEX_TEST_DATA_DIR) / job, folder_ / job);
  }

  // Writes the text as U.toml and runs it with realisations kept, without progress and quiet. It
  // returns the command status, 0 on success and 1 on a refusal. errors_ is emptied first, so it
  // holds only this run's message.
  int run(const std::string& text, int threads = 1, const fs::path& checkpoint = {}) {
    test::writeFile(folder_ / "U.toml", text);
    McOptions options;
    options.file = folder_ / "U.toml";
    options.threads = threads;
    options.keepRealisations = true;
    options.checkpoint = checkpoint;
    options.progress = McOptions::Progress::never;
    options.quiet = true;
    errors_.str("");
    options.errors = &errors_;
    return plumex::test::commandStatus(errors_, [&] { runMonteCarlo(options); });
  }

  fs::path folder_ = test::scratchFolder();
  std::ostringstream errors_;
};

// The chain's values with the parent's half-life `h` (days), as the library
// gives them: per species the wells [well][time], then per species the
// discharges [plane][time].
std::vector<double> chainValues(const SiteJob& base, double h) {
  // The half-life h in days becomes a decay rate per day through ln 2 / h: h = 693 gives about
  // 0.001 per day.
  SiteJob site = base;
  site.species[0].decay = std::numbers::ln2 / h;
  const Results r = evaluate(site);
  std::vector<double> values;
  // Every species' wells come before any discharge. This is the layout the tests index: a well
  // value at (s x wells + w) x times + t, a plane value at points + s x times + t.
  for (const Quantity& q : r.quantities) values.insert(values.end(), q.wells.begin(), q.wells.end());
  for (const Quantity& q : r.quantities) values.insert(values.end(), q.discharge.begin(), q.discharge.end());
  return values;
}

// The fraction of [a, b] where values(h)[k] > level for every k, and the
// number of crossings of the level: scanned at `steps` points, each sign
// change bisected to the last bits of h.
struct Fractions {
  std::vector<double> above;
  std::vector<int> crossings;
};
Fractions fractionsAbove(const std::function<std::vector<double>(double)>& values, double a, double b,
                         const std::vector<double>& levels, int steps) {
  std::vector<std::vector<double>> scan;
  // Evaluates the steps + 1 evenly spaced points once, for all levels together.
  for (int i = 0; i <= steps; ++i) scan.push_back(values(a + (b - a) * i / steps));
  Fractions f{std::vector<double>(levels.size(), 0.0), std::vector<int>(levels.size(), 0)};
  for (std::size_t k = 0; k < levels.size(); ++k) {
    // A NaN level is skipped, so its fraction and its crossing count stay 0.
    if (std::isnan(levels[k])) continue;
    for (int i = 0; i < steps; ++i) {
      double lo = a + (b - a) * i / steps, hi = a + (b - a) * (i + 1) / steps;
      const bool loAbove = scan[i][k] > levels[k], hiAbove = scan[i + 1][k] > levels[k];
      // When both ends of an interval lie on the same side, the whole interval counts as above or
      // as not, with no evaluation.
      if (loAbove == hiAbove) {
        f.above[k] += loAbove ? hi - lo : 0.0;
        continue;
      }
      ++f.crossings[k];
      const double left = lo, right = hi;
      // At most 60 halvings. The loop stops early once mid rounds to one of the ends, when no
      // double lies between them.
      for (int n = 0; n < 60 && lo < hi; ++n) {
        const double mid = lo + (hi - lo) / 2;
        if (mid == lo || mid == hi) break;
        ((values(mid)[k] > levels[k]) == loAbove ? lo : hi) = mid;
      }
      // If the left end was above, the part above is [left, lo]; otherwise it is [hi, right]. For
      // an interval [200, 210] falling below the level at 204, this adds 4.
      f.above[k] += loAbove ? lo - left : right - hi;
    }
    // Dividing by b - a turns the length above the level into a fraction of the range.
    f.above[k] /= b - a;
  }
  return f;
}

TEST_F(SiteMonteCarlo, ExceedanceOfAChainFollowsTheFractionOfTheHalfLifeAboveTheStandard) {
  // The parent's half-life uniform on [a, b] (days), with one realisation in
  // each of N strata (Latin hypercube): the count above a level differs from
  // N times the fraction of [a, b] above it by at most the crossings.
  const double a = 200, b = 700;
  // 400 strata over 500 days: each stratum is 1.25 days wide.
  const int n = 400;
  ASSERT_EQ(run("job = \"CHAIN.toml\"\nrealisations = 400\nseed = 17\ndischarge_threshold = \"5 g/d\"\n"
                "[parameters]\n\"species[1].half_life\" = { dist = \"uniform\", min = \"200 d\", max = \"700 d\" }\n"),
            0)
      << errors_.str();
  // The job is read again from CHAIN.toml, so the bisection sees the same inputs as the run.
  const SiteJob base = jobs::JobDefinition::fromToml(folder_ / "CHAIN.toml").siteJob();
  // 2 species x 2 wells x 5 times = 20 well values, and 2 species x 5 times = 10 discharge values.
  const std::size_t wells = 2, times = 5, points = 2 * wells * times, planeValues = 2 * times;
  // Each value's level: the species' standard at the wells, 5 g/d = 5000 mg/d across the plane.
  std::vector<double> levels;
  // The first species' 20 well values take the level 1.0 and the second's take 0.7, in the order
  // that chainValues returns them.
  for (const double standard : {1.0, 0.7}) levels.insert(levels.end(), wells * times, standard);
  levels.insert(levels.end(), planeValues, 5000.0);
  const auto values = [&](double h) { return chainValues(base, h); };
  // 50 scan steps of 10 days each over [200, 700].
  const Fractions expected = fractionsAbove(values, a, b, levels, 50);

  const auto csv = readCsv(folder_ / "U.mc" / "wells.csv");
  // One row per species, well and time: 20 rows.
  ASSERT_EQ(csv.rows.size(), points);
  int crossed[2] = {0, 0};
  for (const auto& row : csv.rows) {
    const std::size_t s = row[csv.column("species")] == "P" ? 0 : 1, w = row[csv.column("well")] == "MW-1" ? 0 : 1;
    // Time divided by 500 and truncated gives the index t, so 1500 gives t = 3. Five times fit
    // only if every output time falls below 2500.
    const auto t = static_cast<std::size_t>(std::stod(row[csv.column("time")]) / 500);
    // Species D at the second well with t = 3 gives v = (1 x 2 + 1) x 5 + 3 = 18.
    const std::size_t v = (s * wells + w) * times + t;
    SCOPED_TRACE(row[csv.column("species")] + " " + row[csv.column("well")] + " " + row[csv.column("time")]);
    // Each crossing can move at most one realisation across the level, worth 1/400 = 0.0025 of the
    // fraction. A further 1e-12 allows for rounding.
    EXPECT_NEAR(std::stod(row[csv.column("exceed_standard")]), expected.above[v],
                expected.crossings[v] / double(n) + 1e-12);
    crossed[s] += expected.crossings[v];
  }
  // The standards cut the range inside for the parent and the daughter.
  EXPECT_GT(crossed[0], 0);
  EXPECT_GT(crossed[1], 0);

  // Across the plane: the fraction above 5 g/d likewise, and the parent's
  // discharge, which grows with its half-life, has its p-th percentile at the
  // half-life a + (b - a) p, within two strata.
  const auto planes = readCsv(folder_ / "U.mc" / "planes.csv");
  ASSERT_EQ(planes.rows.size(), planeValues);
  // Two strata: 2 x 500 / 400 = 2.5 days.
  const double strata = 2 * (b - a) / n;
  for (std::size_t r = 0; r < planeValues; ++r) {
    const auto& row = planes.rows[r];
    const std::size_t s = row[planes.column("species")] == "P" ? 0 : 1;
    const auto t = static_cast<std::size_t>(std::stod(row[planes.column("time")]) / 500);
    // Plane values follow the 20 well values in the layout of chainValues.
    const std::size_t v = points + s * times + t;
    SCOPED_TRACE(row[planes.column("species")] + " " + row[planes.column("time")]);
    EXPECT_NEAR(std::stod(row[planes.column("exceed_discharge")]), expected.above[v],
                expected.crossings[v] / double(n) + 1e-12);
    if (s != 0) continue;
    for (const auto& [column, p] : {std::pair{"p10", 0.1}, {"p50", 0.5}, {"p90", 0.9}}) {
      // p10 maps to h = 250 days, bracketed by the discharges at 247.5 and 252.5 days.
      const double h = a + (b - a) * p;
      const double low = values(h - strata)[v], high = values(h + strata)[v];
      // Confirms at these two points that the parent's discharge grows with h, which the bracket
      // relies on.
      ASSERT_LE(low, high);
      const double found = std::stod(row[planes.column(column)]);
      EXPECT_GE(found, low * (1 - 1e-12)) << column;
      EXPECT_LE(found, high * (1 + 1e-12)) << column;
    }
  }

  // A threshold of the file holds for both species instead of their standards;
  // without a discharge threshold the plane has percentiles only.
  fs::remove_all(folder_ / "U.mc");
  // Second run: a thresholds list of 0.8 mg/L and no discharge_threshold.
  ASSERT_EQ(run("job = \"CHAIN.toml\"\nrealisations = 400\nseed = 17\nthresholds = [\"0.8 mg/L\"]\n[parameters]\n"
                "\"species[1].half_life\" = { dist = \"uniform\", min = \"200 d\", max = \"700 d\" }\n"),
            0)
      << errors_.str();
  // The single threshold applies to all 20 well values, for both species alike.
  const Fractions above08 = fractionsAbove(values, a, b, std::vector<double>(points, 0.8), 50);
  const auto given = readCsv(folder_ / "U.mc" / "wells.csv");
  // The given threshold is written as the last column, exceed_1.
  ASSERT_EQ(given.header.back(), "exceed_1");
  for (std::size_t r = 0; r < points; ++r) {
    const auto& row = given.rows[r];
    const std::size_t s = row[given.column("species")] == "P" ? 0 : 1, w = row[given.column("well")] == "MW-1" ? 0 : 1;
    const std::size_t v =
        (s * wells + w) * times + static_cast<std::size_t>(std::stod(row[given.column("time")]) / 500);
    EXPECT_NEAR(std::stod(row[given.column("exceed_1")]), above08.above[v], above08.crossings[v] / double(n) + 1e-12)
        << r;
  }
  // With no discharge threshold, the plane file ends at its last percentile column.
  EXPECT_EQ(readCsv(folder_ / "U.mc" / "planes.csv").header.back(), "p95");
}

TEST_F(SiteMonteCarlo, SameBytesOnThreadsRanksAndFromAResumedCheckpoint) {
  const std::string text =
      "job = \"CHAIN.toml\"\nrealisations = 40\nseed = 3\ndischarge_threshold = \"5 g/d\"\n[parameters]\n"
      "\"species[1].half_life\" = { dist = \"loguniform\", min = \"200 d\", max = \"700 d\" }\n"
      "\"species[2].yield\" = { dist = \"uniform\", min = 0.5, max = 0.9 }\n"
      "\"sources[1].concentration.P\" = { dist = \"lognormal\", median = \"10 mg/L\", gsd = 1.5 }\n";
  // The one-thread run is kept as the folder "one", the reference for every later run.
  ASSERT_EQ(run(text, 1), 0) << errors_.str();
  fs::rename(folder_ / "U.mc", folder_ / "one");
  std::vector<std::string> files{"samples.csv",
                                 "wells.csv",
                                 "planes.csv",
                                 "metrics.csv",
                                 "summary.txt",
                                 "sensitivity.csv",
                                 "wells_realisations.npy",
                                 "planes_realisations.npy",
                                 ".plumex-results"};
  // Figures are expected only when figuresAvailable says they can be drawn: five per species, ten
  // in all.
  if (figuresAvailable())
    for (const char* species : {"P", "D"})
      for (const char* figure : {"well_1_", "well_2_", "tornado_1_", "tornado_2_", "plane_1_"})
        files.push_back(figure + std::string(species) + ".png");
  // Each file must be non-empty and byte for byte the reference, and the folder may hold no other
  // entries.
  const auto sameAsOne = [&](const fs::path& folder) {
    for (const auto& file : files) {
      SCOPED_TRACE(file);
      const auto one = test::readFile(folder_ / "one" / file);
      EXPECT_FALSE(one.empty());
      EXPECT_EQ(one, test::readFile(folder / file));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(files.size()));
  };
  ASSERT_EQ(run(text, 2), 0) << errors_.str();
  sameAsOne(folder_ / "U.mc");

  // Blocks of 16: one lost, the run continued on two threads.
  const fs::path checkpoint = folder_ / "checkpoint";
  fs::remove_all(folder_ / "U.mc");
  // With 40 realisations the blocks are 0-16, 16-32 and 32-40. Deleting the middle one makes the
  // resumed run compute only that block again.
  ASSERT_EQ(run(text, 2, checkpoint), 0) << errors_.str();
  ASSERT_TRUE(fs::exists(checkpoint / "block-16-32.bin"));
  fs::remove(checkpoint / "block-16-32.bin");
  fs::remove_all(folder_ / "U.mc");
  ASSERT_EQ(run(text, 2, checkpoint), 0) << errors_.str();
  sameAsOne(folder_ / "U.mc");
  // The checkpoint belongs to the job's keys too: another standard is another input.
  std::string job = test::readFile(folder_ / "CHAIN.toml");
  // The 10 characters replaced are "0.7 mg/L" with its quotes, so the job now differs and the
  // checkpoint must be refused with status 1.
  job.replace(job.find("\"0.7 mg/L\""), 10, "\"0.6 mg/L\"");
  test::writeFile(folder_ / "CHAIN.toml", job);
  EXPECT_EQ(run(text, 2, checkpoint), 1);
  EXPECT_EQ(errors_.str(),
            "plumex: " + checkpoint.string() +
                ": a checkpoint of another input (changed: job file); give another folder or remove it\n");
  // Restores the original job so the run on two ranks below reads the same input as the reference.
  fs::copy_file(fs::path(PLUMEX_TEST_DATA_DIR) / "CHAIN.toml", folder_ / "CHAIN.toml",
                fs::copy_options::overwrite_existing);

#ifdef PLUMEX_MPIRUN
  // Environment variables that let Open MPI's mpirun start as root, and that set AddressSanitizer
  // options for the child processes.
  setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
  setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
  setenv("ASAN_OPTIONS", "fast_unwind_on_malloc=0:alloc_dealloc_mismatch=0", 1);
  const fs::path out = folder_ / "ranks2";
  // Two ranks of the runner, given the job file, the output folder, 1 and --keep. All output goes
  // to mpirun.log so a failure can show it.
  const std::string command = std::string(PLUMEX_MPIRUN) + " --oversubscribe -np 2 " + PLUMEX_MC_RUNNER + " " +
                              (folder_ / "U.toml").string() + " " + out.string() + " 1 --keep > " +
                              (folder_ / "mpirun.log").string() + " 2>&1";
  // Writes U.toml again so it holds the shared text before the ranks read it.
  test::writeFile(folder_ / "U.toml", text);
  ASSERT_EQ(std::system(command.c_str()), 0) << test::readFile(folder_ / "mpirun.log");
  sameAsOne(out);
#endif
}

TEST_F(SiteMonteCarlo, RefusalsNameTheKeyAndWhatTheJobRefuses) {
  const std::string head = "job = \"CHAIN.toml\"\nrealisations = 5\n[parameters]\n";
  struct Row {
    std::string text, message;
  };
  // Each row pairs an input with the exact message. The refusals cover a value the job refuses, a
  // normal distribution with no lower bound, moving fixed geometry, a discharge threshold that is
  // not mass per time, and a job without control planes.
  const Row rows[] = {
      {head + "\"species[1].half_life\" = { dist = \"uniform\", min = \"700 d\", max = \"800 d\" }\n",
       "U.toml:4: \"species[1].half_life\": the upper end of its uniform distribution, 800, is a value the job "
       "refuses: species D decays at the rate of its ancestor P: a chain needs a distinct rate for each species "
       "along it"},
      {head + "\"species[2].yield\" = { dist = \"normal\", mean = 0.7, sd = 0.1 }\n",
       std::string("U.toml:4: \"species[2].yield\": a normal distribution without min reaches values the job "
                   "refuses: ") +
           (folder_ / "CHAIN.toml").string() + ": species[2].yield = -1e+300 must be >= 0"},
      {head + "\"wells[2].screen.top\" = { dist = \"uniform\", min = \"7 m\", max = \"9 m\" }\n",
       "U.toml:4: \"wells[2].screen.top\": moves the wells, the output times, the grid or the control planes, "
       "which stay those of the job"},
      {head + "\"control_planes[1].x\" = { dist = \"uniform\", min = \"90 m\", max = \"110 m\" }\n",
       "U.toml:4: \"control_planes[1].x\": moves the wells, the output times, the grid or the control planes, "
       "which stay those of the job"},
      {"job = \"CHAIN.toml\"\ndischarge_threshold = \"5 mg/L\"\n",
       "U.toml:2: discharge_threshold 5 mg/L: mg/L is not a unit of mass per time like mg/d"},
      {"job = \"SMALL.toml\"\ndischarge_threshold = \"5 g/d\"\n",
       "U.toml:2: discharge_threshold: the job has no control planes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(run(row.text), 1);
    EXPECT_EQ(errors_.str(), "plumex: " + row.message + "\n");
    // A refused run must leave no result folder behind.
    EXPECT_FALSE(fs::exists(folder_ / "U.mc"));
  }
}

// A species without a standard is shown without exceedance rather than refused.
TEST_F(SiteMonteCarlo, ASpeciesWithoutAStandardHasNoExceedance) {
  std::string job = test::readFile(folder_ / "CHAIN.toml");
  // The 22 characters erased are the whole line standard = "0.7 mg/L" with its newline, leaving
  // species D without a standard.
  job.erase(job.find("standard = \"0.7 mg/L\"\n"), 22);
  test::writeFile(folder_ / "CHAIN.toml", job);
  ASSERT_EQ(run("job = \"CHAIN.toml\"\nrealisations = 20\n[parameters]\n"
                "\"species[1].half_life\" = { dist = \"uniform\", min = \"200 d\", max = \"700 d\" }\n"),
            0)
      << errors_.str();
  const auto wells = readCsv(folder_ / "U.mc" / "wells.csv");
  for (const auto& row : wells.rows) {
    const bool parent = row[wells.column("species")] == "P";
    // exceed_standard is empty exactly in the rows of species other than P.
    EXPECT_EQ(row[wells.column("exceed_standard")].empty(), !parent) << row[wells.column("species")];
  }
  const std::string summary = test::readFile(folder_ / "U.mc" / "summary.txt");
  EXPECT_NE(summary.find("species D, well SW-1 (x = 120, y = 5, screen 2-8)\n  no standard\n  peak: P50 "),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("species P, well SW-1 (x = 120, y = 5, screen 2-8)\n"
                         "  P(C > the standard 1 mg/L within the output times) = "),
            std::string::npos)
      << summary;
  const auto metrics = readCsv(folder_ / "U.mc" / "metrics.csv");
  // The metric of D's first time above its standard is empty in every realisation.
  for (const auto& row : metrics.rows) EXPECT_EQ(row[metrics.column("first_above_standard:D:MW-1")], "");
}

#ifdef PLUMEX_COMMAND
// The bundled example through the command: a few realisations with its
// four species, two sources, a screened well and a stream; with the varied
// value at the job's own, every realisation is the library's value.
TEST_F(SiteMonteCarlo, TheDryCleanerExampleRunsThroughTheCommand) {
  fs::copy_file(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "DRYCLEAN.toml", folder_ / "DRYCLEAN.toml");
  // Writes U.toml, clears old results and runs the command on two threads. stdout and stderr go to
  // mc.log for the failure message.
  const auto command = [&](const std::string& text) {
    test::writeFile(folder_ / "U.toml", text);
    fs::remove_all(folder_ / "U.mc");
    const std::string line = std::string(PLUMEX_COMMAND) + " mc " + (folder_ / "U.toml").string() +
                             " --threads 2 --quiet > " + (folder_ / "mc.log").string() + " 2>&1";
    return std::system(line.c_str());
  };
  ASSERT_EQ(
      command("job = \"DRYCLEAN.toml\"\nrealisations = 6\nseed = 2\ndischarge_threshold = \"1 g/d\"\n"
              "[parameters]\n\"species[1].half_life\" = { dist = \"uniform\", min = \"2.6 yr\", max = \"4 yr\" }\n"
              "\"sources[2].concentration.TCE\" = { dist = \"uniform\", min = \"0.5 mg/L\", max = \"2 mg/L\" }\n"),
      0)
      << test::readFile(folder_ / "mc.log");
  for (const char* file : {"samples.csv", "wells.csv", "planes.csv", "metrics.csv", "sensitivity.csv", "summary.txt"})
    EXPECT_TRUE(fs::exists(folder_ / "U.mc" / file)) << file;
  // 4 x 2 x 31 = 248 rows of wells and 4 x 31 = 124 of planes.
  EXPECT_EQ(readCsv(folder_ / "U.mc" / "wells.csv").rows.size(), 4u * 2 * 31);
  EXPECT_EQ(readCsv(folder_ / "U.mc" / "planes.csv").rows.size(), 4u * 31);
  const std::string summary = test::readFile(folder_ / "U.mc" / "summary.txt");
  EXPECT_NE(summary.find("species VC, well SW-1 (x = 350, y = 20, screen 2-8)\n"
                         "  P(C > the standard 0.002 mg/L within the output times) = "),
            std::string::npos)
      << summary;

  // A constant half-life of 3 years makes every realisation equal the job itself, so each
  // percentile must be the library's value.
  ASSERT_EQ(command("job = \"DRYCLEAN.toml\"\nrealisations = 3\n[parameters]\n"
                    "\"species[1].half_life\" = { dist = \"constant\", value = \"3 yr\" }\n"),
            0)
      << test::readFile(folder_ / "mc.log");
  const Results library = evaluate(jobs::JobDefinition::fromToml(folder_ / "DRYCLEAN.toml").siteJob());
  const auto wells = readCsv(folder_ / "U.mc" / "wells.csv");
  for (const auto& row : wells.rows) {
    if (row[wells.column("well")] != "SW-1" || row[wells.column("species")] != "VC") continue;
    // Days divided by 365.25 and rounded give a yearly index: 730.5 gives 2.
    const auto t = static_cast<std::size_t>(std::lround(std::stod(row[wells.column("time")]) / 365.25));
    EXPECT_EQ(std::stod(row[wells.column("p50")]), library.quantity("VC").wells[library.wellIndex(0, t)]) << t;
  }
  const auto planes = readCsv(folder_ / "U.mc" / "planes.csv");
  // The last of the 124 plane rows is compared with VC's last discharge from the library.
  EXPECT_EQ(std::stod(planes.rows[4 * 31 - 1][planes.column("p50")]), library.quantity("VC").discharge.back());
}
#endif

}  // namespace
}  // namespace plumex::mc
