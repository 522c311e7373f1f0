// `plumex run` on a site job (species, several sources, screens, control
// planes): evaluated in memory, its set is the results file, the wells' and
// planes' tables and the record, put in place whole; an earlier set of the
// programs' files leaves with it, and a refused rerun leaves the set as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command_folder.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/results.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

std::string exampleJob(const char* name) { return readFile(fs::path(PLUMEX_SOURCE_DIR) / "examples" / name); }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string joinText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::map<std::string, std::string> files(const fs::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != "out.txt" && name != "err.txt") all[name] = readFile(e.path());
  }
  return all;
}

class SiteRun : public CommandFolder {};

// The aquifer and source of the small jobs below, after `program = 1`.
const std::vector<std::string> PATCH = {
    "[aquifer]",         "thickness = 15",
    "velocity = 0.1",    "dispersivity = { longitudinal = 10, transverse_horizontal = 1, transverse_vertical = 0.1 }",
    "[source]",          "width = 15",
    "bottom = 8",        "top = 12",
    "concentration = 20"};

std::vector<std::string> withPatch(std::vector<std::string> head) {
  head.insert(head.end(), PATCH.begin(), PATCH.end());
  return head;
}

TEST_F(SiteRun, DrycleanWritesTheResultsFileWithItsSpeciesAndTheTables) {
  writeFile(root / "DRYCLEAN.toml", exampleJob("DRYCLEAN.toml"));
  ASSERT_EQ(plumex("run DRYCLEAN.toml"), 0) << err;
  const std::vector<std::string> said = lines(out);
  ASSERT_EQ(said.size(), 5u) << out;
  EXPECT_TRUE(said[0].starts_with("wrote DRYCLEAN.nc (")) << out;
  EXPECT_TRUE(said[1].starts_with("wrote DRYCLEAN.wells.csv (")) << out;
  EXPECT_TRUE(said[2].starts_with("wrote DRYCLEAN.planes.csv (")) << out;
  EXPECT_TRUE(said[3].starts_with("wrote DRYCLEAN.run.json (")) << out;

  const Results results = readResults(root / "DRYCLEAN");  // the set checked against its record
  std::vector<std::string> names;
  for (const Quantity& q : results.quantities) names.push_back(q.name);
  EXPECT_EQ(names, (std::vector<std::string>{"PCE", "TCE", "cis-DCE", "VC"}));
  EXPECT_EQ(results.labels.wellNames, (std::vector<std::string>{"SW-1", "MW-3"}));
  ASSERT_EQ(results.screens.size(), 2u);
  EXPECT_EQ(results.screens[0].bottom, 2);
  EXPECT_EQ(results.screens[0].top, 8);
  EXPECT_EQ(results.planeNames, (std::vector<std::string>{"stream"}));
  ASSERT_EQ(results.wellTimes.size(), 31u);  // 0 to 30 yr by 1 yr
  EXPECT_EQ(results.wellTimes[30], 30 * 365.25);

  // The tables: one row per well (plane), species and time, units in the
  // header; the values are the results file's doubles, written shortest.
  const std::vector<std::string> wells = lines(readFile(root / "DRYCLEAN.wells.csv"));
  ASSERT_EQ(wells.size(), 1u + 2 * 4 * 31);
  EXPECT_EQ(wells[0], "well,species,time (d),concentration (mg/L)");
  const double vc = results.quantity("VC").wells[results.wellIndex(0, 30)];
  EXPECT_EQ(wells[1 + 3 * 31 + 30].substr(0, 17), "SW-1,VC,10957.5,0");
  EXPECT_EQ(std::stod(wells[1 + 3 * 31 + 30].substr(16)), vc);
  EXPECT_GT(vc, 0.002);  // the supply well exceeds vinyl chloride's 2 ug/L
  const std::vector<std::string> planes = lines(readFile(root / "DRYCLEAN.planes.csv"));
  ASSERT_EQ(planes.size(), 1u + 1 * 4 * 31);
  EXPECT_EQ(planes[0], "plane,species,time (d),discharge (mg/d),mean concentration (mg/L)");
  EXPECT_TRUE(planes[1].starts_with("stream,PCE,0,")) << planes[1];
}

// A job that fits a program runs as ever; made a site job, its run replaces
// that set whole (JOB.INP and the programs' files leave); refused, it leaves
// the site set byte for byte and no JOB.failed.
TEST_F(SiteRun, ReplacesAProgramsSetWholeAndARefusedRerunKeepsIt) {
  std::vector<std::string> text = withPatch({"program = 1"});
  text.insert(text.end(),
              {"[[wells]]", "x = 100", "y = 0", "z = 10", "[breakthrough]", "from = 0", "to = 3650", "step = 365"});
  const std::string plain = joinText(text);
  writeFile(root / "JOB.toml", plain);
  writeFile(root / "JOB.planes.csv", "the user's own\n");  // named like a table, written by no run
  ASSERT_EQ(plumex("run JOB.toml --quiet"), 0) << err;
  EXPECT_TRUE(fs::exists(root / "JOB.INP"));
  EXPECT_TRUE(fs::exists(root / "JOB.LST"));

  std::string site = plain;
  site.replace(site.find("concentration = 20"), 18, "concentration = { PCE = 20 }");
  site += joinText({"[[species]]", "name = \"PCE\"", "half_life = 1000", "[[species]]", "name = \"TCE\"",
                    "parent = \"PCE\"", "half_life = 800"});
  writeFile(root / "JOB.toml", site);
  ASSERT_EQ(plumex("run JOB.toml --quiet"), 0) << err;
  std::vector<std::string> names;
  const auto before = files(root);
  for (const auto& [name, bytes] : before) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"JOB.nc", "JOB.planes.csv", "JOB.run.json", "JOB.toml", "JOB.wells.csv"}));
  EXPECT_EQ(before.at("JOB.planes.csv"), "the user's own\n");

  writeFile(root / "JOB.toml", site + "[[species]]\nname = \"DCE\"\nparent = \"TCE\"\nhalf_life = 1000\n");
  EXPECT_EQ(plumex("run JOB.toml --quiet"), 1);
  EXPECT_EQ(err,
            "plumex: JOB.toml: the job was refused: species DCE decays at the rate of its ancestor PCE: a chain "
            "needs a distinct rate for each species along it; earlier results are untouched\n");
  auto after = files(root);
  after["JOB.toml"] = before.at("JOB.toml");
  EXPECT_TRUE(after == before);
  EXPECT_EQ(readResults(root / "JOB").quantities.size(), 2u);

  // The program's run again: the site run's table leaves with its set, the
  // user's file of a table's name stays.
  writeFile(root / "JOB.toml", plain);
  ASSERT_EQ(plumex("run JOB.toml --quiet"), 0) << err;
  EXPECT_FALSE(fs::exists(root / "JOB.wells.csv"));
  EXPECT_EQ(readFile(root / "JOB.planes.csv"), "the user's own\n");
}

// A job with more wells and times than a program holds runs in memory: its
// values at each well are those of the one-well jobs the program would run
// (the library's evaluation of the job, which has no count limits).
TEST_F(SiteRun, MoreWellsAndTimesThanAProgramHoldsRunInMemory) {
  std::vector<std::string> text = withPatch({"program = 1"});
  for (int w = 1; w <= 12; ++w) {
    text.insert(text.end(), {"[[wells]]", "x = " + std::to_string(25 * w), "y = " + std::to_string(w - 6), "z = 10"});
  }
  text.insert(text.end(), {"[breakthrough]", "from = 0", "to = 3650", "step = 365", "[distribution]",
                           "times = [100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100]",
                           "x = { from = 0, to = 300, step = 100 }", "y = { from = 0, to = 0, step = 1 }",
                           "z = { from = 10, to = 10, step = 1 }"});
  writeFile(root / "JOB.toml", joinText(text));
  ASSERT_EQ(plumex("run JOB.toml --quiet"), 0) << err;
  EXPECT_FALSE(fs::exists(root / "JOB.INP"));
  const Results written = readResults(root / "JOB");
  const Results direct = evaluate(jobs::JobDefinition::fromToml(root / "JOB.toml").derive());
  ASSERT_EQ(written.wells.size(), 12u);
  ASSERT_EQ(written.gridTimes.size(), 11u);
  EXPECT_EQ(written.quantity("concentration").wells, direct.quantity("concentration").wells);
  EXPECT_EQ(written.quantity("concentration").grid, direct.quantity("concentration").grid);
  EXPECT_EQ(lines(readFile(root / "JOB.wells.csv")).size(), 1u + 12 * 11);
}

// With [time] origin the tables carry the date of each time beside it, and
// the results file counts its times from the origin.
TEST_F(SiteRun, TablesOfAJobWithAnOriginCarryDates) {
  std::vector<std::string> text = withPatch({"program = 1", "[time]", "origin = 1995-01-01"});
  text.insert(text.end(), {"[[wells]]", "name = \"SW-1\"", "x = 100", "y = 0", "screen = { bottom = 2, top = 8 }",
                           "[breakthrough]", "from = 1995-01-01", "to = 2026-06-30", "step = 11503"});
  writeFile(root / "JOB.toml", joinText(text));
  ASSERT_EQ(plumex("run JOB.toml --quiet"), 0) << err;
  const std::vector<std::string> rows = lines(readFile(root / "JOB.wells.csv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "well,species,time (d),date,concentration (mg/L)");
  EXPECT_TRUE(rows[1].starts_with("SW-1,concentration,0,1995-01-01,")) << rows[1];
  EXPECT_TRUE(rows[2].starts_with("SW-1,concentration,11503,2026-06-30,")) << rows[2];  // Python's datetime: 11503 d
  EXPECT_EQ(readResults(root / "JOB").labels.timeOrigin, "1995-01-01");
}

}  // namespace
}  // namespace plumex::test
