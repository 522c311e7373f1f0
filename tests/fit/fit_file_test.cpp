/*
 * Checks that a fit file is read into a FitFile with its paths resolved and its estimates kept in
 * file order, and that each bad key, value or table is refused with the file, the line where there
 * is one, and the key. Each case is written to a temporary file by writeFile and read with
 * readFitFile, and every refusal is expected as a tooling::Failure carrying its status.
 */
#include "fit/fit_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tooling/failure.hpp"

namespace plumex::fit {
namespace {

// Every call writes into the same temporary folder, so a file of the same name replaces the
// earlier one.
std::filesystem::path writeFile(const std::string& name, const std::string& text) {
  auto dir = std::filesystem::temp_directory_path() / "plumex_fit_file_test";
  std::filesystem::create_directories(dir);
  // Binary mode writes the text byte for byte, so the line numbers in the messages match the "\n"s
  // of the test text.
  std::ofstream(dir / name, std::ios::binary) << text;
  return dir / name;
}

TEST(FitFile, ReadsEveryKeyInFileOrder) {
  auto path =
      writeFile("site.fit.toml",
                "job = \"SITE.toml\"\n"
                "observations = \"data/monitoring.csv\"\n"
                "residuals = \"linear\"\n"
                "starts = 4\n"
                "seed = 9\n"
                "log_floor = 1e-6\n"
                "[estimate]\n"
                "hydraulic_conductivity = { initial = \"5 m/d\", min = \"0.5 m/d\", max = \"50 m/d\", log = true }\n"
                "RETARD = { initial = 2, min = 1, max = 10 }\n"
                "ALPHAL = { initial = 10.5, min = 1, max = 100 }\n"
                "[history]\n"
                "starts = [0, 365, 730]\n");
  FitFile f = readFitFile(path);
  // Relative paths are taken from the folder of the fit file, not from the working directory.
  EXPECT_EQ(f.job, path.parent_path() / "SITE.toml");
  EXPECT_EQ(f.observations, path.parent_path() / "data/monitoring.csv");
  EXPECT_EQ(f.residuals, Scale::linear);
  EXPECT_EQ(f.starts, 4);
  EXPECT_EQ(f.seed, 9u);
  EXPECT_EQ(f.logFloor, 1e-6);
  ASSERT_EQ(f.estimates.size(), 3u);
  // The estimates keep the order of the file rather than an alphabetical one, which would put
  // ALPHAL first.
  EXPECT_EQ(f.estimates[0].name, "hydraulic_conductivity");
  EXPECT_EQ(f.estimates[0].initial, "5 m/d");
  EXPECT_EQ(f.estimates[0].max, "50 m/d");
  EXPECT_TRUE(f.estimates[0].log);
  EXPECT_EQ(f.estimates[1].name, "RETARD");
  // Bounds and initial values are kept as text, so a plain number such as 1 comes back as "1".
  EXPECT_EQ(f.estimates[1].min, "1");
  // log is false when the table leaves it out.
  EXPECT_FALSE(f.estimates[1].log);
  EXPECT_EQ(f.estimates[2].initial, "10.5");
  ASSERT_TRUE(f.history);
  EXPECT_EQ(f.history->starts, (std::vector<double>{0, 365, 730}));
}

TEST(FitFile, RefusalsNameLineAndKey) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"observations = \"m.csv\"\n", "f.toml: the key \"job\" is missing"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\nresiduals = \"square\"\n",
       "f.toml:3: residuals must be \"log\" or \"linear\""},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\nstarts = 0\n",
       "f.toml:3: starts must be a whole number from 1 to 100000"},
      // A float beyond the range of an integer is no whole number (and no undefined conversion).
      {"job = \"J.INP\"\nobservations = \"m.csv\"\nstarts = 1e300\n",
       "f.toml:3: starts must be a whole number from 1 to 100000"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\nseed = 1e19\n", "f.toml:3: seed must be a whole number >= 0"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\nstart = 3\n", "f.toml:3: unknown key \"start\""},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[estimate]\nV = { initial = 1, min = 0.1 }\n",
       "f.toml:4: estimate.V: \"max\" is missing"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[estimate]\nV = { initial = 1, min = 0.1, max = 2, lg = true }\n",
       "f.toml:4: estimate.V: unknown field \"lg\""},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[estimate]\nV = 3\n",
       "f.toml:4: estimate.V must be a table { initial = ..., min = ..., max = ... }"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[history]\nstarts = [0, 10, 5]\n",
       "f.toml:4: history.starts must increase"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[history]\nsteps = 3\n",
       "f.toml:3: history needs \"starts\" or \"spacing\""},
      // TOML's nan and inf are numbers, but no value of a fit.
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[estimate]\nV = { initial = nan, min = 0.1, max = 2 }\n",
       "f.toml:4: estimate.V.initial = nan must be a finite number"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[estimate]\nV = { initial = 1, min = 0.1, max = +inf }\n",
       "f.toml:4: estimate.V.max = inf must be a finite number"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\nlog_floor = inf\n",
       "f.toml:3: log_floor must be a finite number > 0"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[history]\nstarts = [0, nan]\n",
       "f.toml:4: history.starts must hold finite times >= 0"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[history]\nstarts = [0, 365, inf]\n",
       "f.toml:4: history.starts must hold finite times >= 0"},
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n[history]\nspacing = -inf\n",
       "f.toml:4: history.spacing = -inf must be a finite number"},
      // Control characters of a key are shown escaped.
      {"job = \"J.INP\"\nobservations = \"m.csv\"\n\"a\\u001b[2Jb\" = 1\n", "f.toml:3: unknown key \"a\\x1b[2Jb\""},
  };
  // Each case overwrites f.toml, and the refusal must name the key or field that caused it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      readFitFile(writeFile("f.toml", c.text));
      ADD_FAILURE() << "accepted";
    } catch (const tooling::Failure& e) {
      EXPECT_EQ(e.what(), std::string(c.message));
      // Every refusal of the file's content carries REFUSEDSTATUS.
      EXPECT_EQ(e.status(), tooling::REFUSEDSTATUS);
    }
  }
  // Writing an empty f.toml makes sure the folder exists, so that only absent.toml is missing.
  const auto absent = writeFile("f.toml", "").parent_path() / "absent.toml";
  try {
    readFitFile(absent);
    ADD_FAILURE();
  } catch (const tooling::Failure& e) {
    EXPECT_EQ(e.what(), absent.string() + ": no such fit file");
    // A fit file that does not exist is a usage error rather than a refused file.
    EXPECT_EQ(e.status(), tooling::USAGESTATUS);
  }
}

}  // namespace
}  // namespace plumex::fit
