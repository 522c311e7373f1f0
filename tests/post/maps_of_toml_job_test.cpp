// export --gis and info --standard on a job run from the LAGOON example, with
// its TOML job beside the files: the wells keep their names there, and the
// job's [site] table places the maps.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "post_fixture.hpp"

namespace plumex::test {
namespace {

class TomlJobMaps : public FinishedJobFixture {
 protected:
  void SetUp() override {
    FinishedJobFixture::SetUp();
    for (const char* ext : {".INP", ".toml"}) {
      std::filesystem::copy_file(std::string(PLUMEX_SOURCE_DIR) + "/examples/LAGOON" + ext,
                                 dir / ("LAGOON" + std::string(ext)));
    }
    std::ofstream(dir / "LAGOON.toml", std::ios::app)
        << "\n[site]\neasting = 512345.0\nnorthing = 5412345.0\nazimuth = 30.0\nepsg = 32633\nbase_elevation = 95.0\n";
    const std::string run =
        "cd '" + dir.string() + "' && printf 'LAGOON\\n' | '" PLUMEX_BIN_DIR "/plumex3' > /dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
  }
  std::string lagoon() const { return (dir / "LAGOON").string(); }

  // The run's record as `plumex run` keeps it, made by Python: the SHA-256 of
  // LAGOON.toml as it is now and, unless `key` is empty, its text under `key`
  // ("jobFileText" at the top, or "text" in the job's entry).
  void recordTheRun(const std::string& key) {
    const std::string script =
        "import hashlib, json, sys\n"
        "text = open(sys.argv[1] + '.toml', 'rb').read()\n"
        "record = {'version': '2.1', 'program': 3, 'job': {'file': 'LAGOON.toml', 'sha256': "
        "hashlib.sha256(text).hexdigest()}, 'input': {'file': 'LAGOON.INP', 'sha256': ''}}\n"
        "if sys.argv[2] == 'text': record['job']['text'] = text.decode()\n"
        "if sys.argv[2] == 'jobFileText': record['jobFileText'] = text.decode()\n"
        "open(sys.argv[1] + '.run.json', 'w').write(json.dumps(record, indent=2))\n";
    writeFile(dir / "record.py", script);
    const std::string command = PLUMEX_PYTHON " '" + (dir / "record.py").string() + "' '" + lagoon() + "' '" +
                                (key.empty() ? "none" : key) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // LAGOON.toml edited after the run: MW-1 and MW-2 swap names, K doubles and
  // the concentrations are said to be in ug/L.
  void editTheJob() {
    std::string toml = readFile(dir / "LAGOON.toml");
    for (const auto& [from, to] : {std::pair{"\"MW-1\"", "\"MW-0\""},
                                   {"\"MW-2\"", "\"MW-1\""},
                                   {"\"MW-0\"", "\"MW-2\""},
                                   {"\"15 m/d\"", "\"30 m/d\""},
                                   {"\"mg/L\"", "\"ug/L\""}}) {
      ASSERT_NE(toml.find(from), std::string::npos) << from;
      toml.replace(toml.find(from), std::string(from).size(), to);
    }
    writeFile(dir / "LAGOON.toml", toml);
  }

  // The names in the first column of LAGOON_wells.csv.
  std::vector<std::string> wellsOfTheTable() const {
    std::vector<std::string> names;
    std::istringstream csv(readFile(dir / "LAGOON_wells.csv"));
    std::string line;
    std::getline(csv, line);
    while (std::getline(csv, line)) names.push_back(line.substr(0, line.find(',')));
    return names;
  }

  std::vector<std::string> wellsOfTheGeoPackage() const {
    GDALAllRegister();
    GDALDataset* gpkg = GDALDataset::FromHandle(
        GDALOpenEx((dir / "LAGOON_gis" / "LAGOON.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    std::vector<std::string> names;
    if (gpkg == nullptr) return names;
    for (auto& f : *gpkg->GetLayerByName("wells")) names.emplace_back(f->GetFieldAsString("name"));
    GDALClose(GDALDataset::ToHandle(gpkg));
    return names;
  }
};

const std::vector<std::string> kWellsAsRun = {"MW-1", "MW-2", "MW-3", "MW-4D", "MW-4S"};

TEST_F(TomlJobMaps, WellsKeepTheirNamesAndTheSiteTablePlacesTheMaps) {
  ASSERT_EQ(post({"export", lagoon(), "--gis", "--standard", "1"}), 0) << err;
  GDALAllRegister();
  GDALDataset* gpkg = GDALDataset::FromHandle(
      GDALOpenEx((dir / "LAGOON_gis" / "LAGOON.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
  ASSERT_NE(gpkg, nullptr);
  OGRLayer* wells = gpkg->GetLayerByName("wells");
  ASSERT_NE(wells, nullptr);
  EXPECT_STREQ(wells->GetSpatialRef()->GetAuthorityCode(nullptr), "32633");
  std::vector<std::string> names;
  for (auto& f : *wells) names.emplace_back(f->GetFieldAsString("name"));
  EXPECT_EQ(names, (std::vector<std::string>{"MW-1", "MW-2", "MW-3", "MW-4D", "MW-4S"}));
  GDALClose(GDALDataset::ToHandle(gpkg));

  ASSERT_EQ(post({"info", lagoon(), "--standard", "10"}), 0) << err;
  std::ifstream csv(dir / "LAGOON_wells.csv");
  std::string header, first;
  std::getline(csv, header);
  std::getline(csv, first);
  EXPECT_EQ(first.substr(0, first.find(',')), "MW-1");
}

// A TOML job edited after its run: the products show the run's names, units
// and values, from the copy the run kept, and say once that the file changed.
TEST_F(TomlJobMaps, TheJobAsRunOutlivesAnEditedTomlJob) {
  const std::string warning = "plumex: warning: " + lagoon() +
                              ".toml was changed after the run; using the job as run (kept in " + lagoon() +
                              ".run.json)\n";
  for (const char* key : {"jobFileText", "text"}) {
    SCOPED_TRACE(key);
    SetUp();
    recordTheRun(key);
    ASSERT_EQ(post({"info", lagoon(), "--standard", "1000"}), 0) << err;
    EXPECT_EQ(err, "");  // as run: nothing to say
    editTheJob();

    ASSERT_EQ(post({"info", lagoon(), "--standard", "1000"}), 0) << err;
    EXPECT_EQ(err, warning);
    EXPECT_EQ(wellsOfTheTable(), kWellsAsRun);

    ASSERT_EQ(post({"export", lagoon(), "--gis", "--standard", "1"}), 0) << err;
    EXPECT_EQ(err, warning);
    EXPECT_EQ(wellsOfTheGeoPackage(), kWellsAsRun);

    ASSERT_EQ(post({"report", lagoon(), "--no-check", "--standard", "1000"}), 0) << err;
    EXPECT_EQ(err, warning);
    const std::string html = readFile(dir / "LAGOON_report.html");
    EXPECT_NE(html.find("<td>aquifer.hydraulic_conductivity</td><td>15</td><td>m/d</td>"), std::string::npos);
    EXPECT_NE(html.find("Units: length m, time d, concentration mg/L."), std::string::npos);
    EXPECT_NE(html.find("<p>From the copy of <code>LAGOON.toml</code> kept in <code>LAGOON.run.json</code> "
                        "(LAGOON.toml was changed after the run), program Plumex3."),
              std::string::npos);
    EXPECT_NE(html.find("<h3>The TOML job as run</h3>\n<pre># A seepage lagoon"), std::string::npos);
    EXPECT_EQ(html.find("ug/L"), std::string::npos);
    // The findings in the units and with the wells as run (the figures are inline PNG).
    EXPECT_NE(html.find("<th>well</th><th>standard (mg/L)</th><th>first above</th><th>last above</th>"
                        "<th>peak (mg/L)</th>"),
              std::string::npos);
    // (the edit swapped MW-1 and MW-2: as run, MW-1 comes first)
    EXPECT_LT(html.find("<tr><td>MW-1</td><td>1000</td>"), html.find("<tr><td>MW-2</td><td>1000</td>"));
    EXPECT_NE(html.find("<tr><td>MW-2</td><td>1000</td>"), std::string::npos);

    ASSERT_EQ(post({"plot", lagoon()}), 0) << err;
    EXPECT_EQ(err, warning);
  }
}

// A run that kept no copy of its TOML job (an older plumex): the TOML job is
// read as before, with a warning that it is not the one the run read.
TEST_F(TomlJobMaps, AnOlderRunWarnsOfAnEditedTomlJob) {
  recordTheRun("");
  editTheJob();
  ASSERT_EQ(post({"info", lagoon(), "--standard", "1000"}), 0) << err;
  EXPECT_EQ(err, "plumex: warning: " + lagoon() + ".toml was changed after the run (" + lagoon() +
                     ".run.json holds another SHA-256), and the run kept no copy of it: names and units may not be "
                     "the run's\n");
  EXPECT_EQ(wellsOfTheTable(), (std::vector<std::string>{"MW-2", "MW-1", "MW-3", "MW-4D", "MW-4S"}));
}

// Well names that a spreadsheet or a plain split at commas would take apart:
// JOB_wells.csv holds each in its own cell (RFC 4180, read back by Python's csv
// module), a name that a spreadsheet would run as a formula is written with an
// apostrophe in front, the report shows each in its own cell, and the terminal
// shows a line end in a name as \n.
TEST_F(TomlJobMaps, WellNamesStayInTheirCells) {
  std::string toml = readFile(dir / "LAGOON.toml");
  for (const auto& [from, to] : {std::pair{"\"MW-1\"", R"("MW 1, north")"},
                                 {"\"MW-2\"", R"("the \"deep\" well")"},
                                 {"\"MW-3\"", R"("two\nlines")"},
                                 {"\"MW-4D\"", R"~("=HYPERLINK(\"x\")")~"},
                                 {"\"MW-4S\"", R"("-5 m")"}}) {
    toml.replace(toml.find(from), std::string(from).size(), to);
  }
  writeFile(dir / "LAGOON.toml", toml);
  ASSERT_EQ(post({"info", lagoon(), "--standard", "10"}), 0) << err;
  EXPECT_NE(out.find("\n  well two\\nlines, standard 10: peak "), std::string::npos) << out;

  const std::string read = PLUMEX_PYTHON
                           " -c \"import csv, json, sys; print(json.dumps([row[0] for row in "
                           "csv.reader(open(sys.argv[1], newline=''))][1:]))\" '" +
                           lagoon() + "_wells.csv'";
  std::string names;
  FILE* pipe = popen(read.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) names.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, R"~(["MW 1, north", "the \"deep\" well", "two\nlines", "'=HYPERLINK(\"x\")", "'-5 m"])~"
                   "\n");

  // The report's findings name the wells as typed (a page is no spreadsheet: no apostrophe in front).
  ASSERT_EQ(post({"report", lagoon(), "--no-check", "--standard", "10"}), 0) << err;
  const std::string html = readFile(dir / "LAGOON_report.html");
  for (const char* cell : {"<tr><td>MW 1, north</td><td>10</td>", "<tr><td>the &quot;deep&quot; well</td><td>10</td>",
                           "<tr><td>two\nlines</td><td>10</td>", "<tr><td>=HYPERLINK(&quot;x&quot;)</td><td>10</td>",
                           "<tr><td>-5 m</td><td>10</td>"}) {
    EXPECT_NE(html.find(cell), std::string::npos) << cell;
  }
}

}  // namespace
}  // namespace plumex::test
