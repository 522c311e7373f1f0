// plot, export and export --gis on a site job: the dry cleaner's example with
// a grid added, run with `plumex run` into a scratch folder. What the files
// hold is read back from them (the figures' text, a .vti array, a GeoTIFF
// pixel and GeoPackage attributes through GDAL) and compared with the
// library's evaluation of the same site job in the test; the standards and
// screens with the values the job states.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "figures/plots.hpp"
#include "files.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/results.hpp"
#include "plumex/site.hpp"

namespace plumex::test {
namespace {

namespace fs = std::filesystem;

// A grid over both sources, the supply well and the stream, at 10 and 20 years.
constexpr const char* kGrid =
    "\n[distribution]\n"
    "times = [\"10 yr\", \"20 yr\"]\n"
    "x = { from = 0, to = 500, step = 25 }\n"
    "y = { from = -100, to = 100, step = 10 }\n"
    "z = { from = 0, to = 15, step = 3 }\n";

// A scratch folder in which the command runs in this process.
class SiteFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("plumex_site_" + std::to_string(getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  int command(std::vector<std::string> args) {
    std::vector<const char*> argv{"plumex"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream o, e;
    const int status = cli::runCommand(static_cast<int>(argv.size()), argv.data(), o, e);
    out = o.str(), err = e.str();
    return status;
  }

  fs::path dir;
  std::string out, err;
};

// The dry cleaner's job with a grid, run.
class SiteProducts : public SiteFolder {
 protected:
  void SetUp() override {
    SiteFolder::SetUp();
    writeFile(dir / "DRYCLEAN.toml", readFile(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "DRYCLEAN.toml") + kGrid);
    ASSERT_EQ(command({"run", (dir / "DRYCLEAN.toml").string(), "--quiet"}), 0) << err;
  }
  std::string stem() const { return (dir / "DRYCLEAN").string(); }
  jobs::JobDefinition job() const { return jobs::JobDefinition::fromToml(dir / "DRYCLEAN.toml"); }
};

// The node nearest (x, y, z) on the results' grid, as indices.
struct Node {
  std::size_t i, j, k;
};
Node nodeAt(const Results& r, double x, double y, double z) {
  auto nearest = [](const std::vector<double>& axis, double v) {
    std::size_t best = 0;
    for (std::size_t n = 1; n < axis.size(); ++n) best = std::fabs(axis[n] - v) < std::fabs(axis[best] - v) ? n : best;
    return best;
  };
  return {nearest(r.grid.x, x), nearest(r.grid.y, y), nearest(r.grid.z, z)};
}

// The text of an SVG figure of PLplot's svg device (every character a
// reference inside <tspan> elements), its lines joined by blanks.
std::string svgWords(const std::string& svg) {
  static const std::regex kSpan(R"(<tspan[^>]*>([^<]*)</tspan>)");
  static const std::regex kReference(R"(&#x([0-9a-fA-F]+);)");
  std::string text;
  for (std::sregex_iterator it(svg.begin(), svg.end(), kSpan), end; it != end; ++it) {
    const std::string span = (*it)[1];
    for (std::sregex_iterator c(span.begin(), span.end(), kReference); c != end; ++c) {
      const unsigned code = static_cast<unsigned>(std::stoul((*c)[1], nullptr, 16));
      text += code < 0x80 ? static_cast<char>(code) : '?';
    }
    text += ' ';
  }
  return text;
}

TEST_F(SiteProducts, PlotDrawsEachSpeciesAndEveryWellsSpecies) {
  ASSERT_EQ(command({"plot", stem()}), 0) << err;
  std::string expected;
  for (const char* species : {"PCE", "TCE", "cis-DCE", "VC"}) {
    const std::string s = stem() + "_" + species;
    expected += "Wrote " + s + "_btc.png\n";
    for (const char* n : {"01", "02"})
      expected += "Wrote " + s + "_plan_" + n + ".png\nWrote " + s + "_section_" + n + ".png\n";
  }
  expected += "Wrote " + stem() + "_SW-1_species.png\nWrote " + stem() + "_MW-3_species.png\n";
  EXPECT_EQ(out, expected);

  // The figures' words, drawn as the command draws them (in a format whose
  // text can be read back): each species' standard as the job states it
  // (VC 2 ug/L = 0.002 mg/L) is the default contour, the species is named,
  // the screened supply well is labelled by name with its screen.
  post::PlotOptions o;
  o.format = "svg-plain";
  o.units = {"m", "d", "mg/L"};
  o.siteJob = post::SiteFigures{job().siteJob().sources, job().standards()};
  post::plotJob(readResults(stem()), stem(), o);
  const std::string plan = svgWords(readFile(stem() + "_VC_plan_02.svg"));
  EXPECT_NE(plan.find("DRYCLEAN: VC plan view at z = 9 m, time 7305 d; dashed line: standard 0.002 mg/L"),
            std::string::npos)
      << plan;
  EXPECT_NE(plan.find("SW-1"), std::string::npos) << plan;
  const std::string btc = svgWords(readFile(stem() + "_cis-DCE_btc.svg"));
  for (const char* words : {"DRYCLEAN: cis-DCE breakthrough curves", "standard 0.07 mg/L",
                            "SW-1 (350, 20, screen 2-8 m)", "MW-3 (120, 0, 10 m)", "cis-DCE concentration (mg/L)"}) {
    EXPECT_NE(btc.find(words), std::string::npos) << words << " in\n" << btc;
  }
  const std::string well = svgWords(readFile(stem() + "_SW-1_species.svg"));
  for (const char* words : {"DRYCLEAN: every species at SW-1 (350, 20, screen 2-8 m), log scale",
                            "PCE, TCE standard 0.005 mg/L", "VC standard 0.002 mg/L", "cis-DCE standard 0.07 mg/L"}) {
    EXPECT_NE(well.find(words), std::string::npos) << words << " in\n" << well;
  }
}

// Base64 of a .vti binary array: a UInt32 byte count, then float32 values.
std::vector<float> vtiArray(const std::string& vti, const std::string& name) {
  // Found by plain search: a regex over a long array recurses once per character.
  const std::string head = "Name=\"" + name + "\" format=\"binary\">";
  const std::size_t from = vti.find(head);
  if (from == std::string::npos) return {};
  const std::size_t begin = from + head.size();
  const std::string text = vti.substr(begin, vti.find('<', begin) - begin);
  std::string bytes;
  unsigned bits = 0, held = 0;
  for (char c : text) {
    const char* at = std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", c);
    if (c == '=' || at == nullptr) continue;
    bits = (bits << 6) | static_cast<unsigned>(at - "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    held += 6;
    if (held >= 8) held -= 8, bytes += static_cast<char>((bits >> held) & 0xFF);
  }
  std::vector<float> values((bytes.size() - 4) / 4);
  std::memcpy(values.data(), bytes.data() + 4, values.size() * 4);
  return values;
}

TEST_F(SiteProducts, ExportWritesEachSpeciesTablesAndOneImagePerTimeWithEverySpecies) {
  ASSERT_EQ(command({"export", stem()}), 0) << err;
  const Results expected = evaluate(job().siteJob());
  const Results& r = expected;

  // One image per time holds an array per species, named by it.
  const std::string vti = readFile(stem() + "_02.vti");
  EXPECT_NE(vti.find("<PointData Scalars=\"PCE\">"), std::string::npos);
  const Node at = nodeAt(r, 100, 0, 9);
  for (const char* species : {"PCE", "TCE", "cis-DCE", "VC"}) {
    SCOPED_TRACE(species);
    const std::vector<float> values = vtiArray(vti, species);
    ASSERT_EQ(values.size(), r.nodes());
    const double value = r.quantity(species).grid[r.gridIndex(1, at.k, at.j, at.i)];
    EXPECT_GT(value, 1e-4);
    EXPECT_EQ(values[(at.k * r.grid.y.size() + at.j) * r.grid.x.size() + at.i], static_cast<float>(value));
  }

  // Each species' observation table, its wells by name, the supply well with its screen.
  const std::string obs = readFile(stem() + "_VC_obs.csv");
  const std::string header = obs.substr(0, obs.find('\n'));
  EXPECT_EQ(header, "time,SW-1 x=350 y=20 screen 2-8 m,MW-3 x=120 y=0 z=10");
  std::istringstream rows(obs);
  std::string row;
  for (int line = 0; line <= 21; ++line) std::getline(rows, row);  // the header, then times 0 to 20 yr
  const std::string first = row.substr(row.find(',') + 1);
  EXPECT_EQ(std::stod(first.substr(0, first.find(','))), r.quantity("VC").wells[r.wellIndex(0, 20)]);
  for (const char* species : {"PCE", "TCE", "cis-DCE", "VC"}) {
    EXPECT_TRUE(fs::is_regular_file(stem() + "_" + species + ".stream.ucn")) << species;
  }
  const std::string grid = readFile(stem() + "_grid.csv");
  EXPECT_EQ(grid.substr(0, grid.find('\n')), "time,x,y,z,PCE,TCE,cis-DCE,VC");
  EXPECT_FALSE(fs::exists(stem() + ".stream.ucn"));
  EXPECT_FALSE(fs::exists(stem() + "_obs.csv"));
}

struct GdalOpen {
  GDALDataset* ds;
  GdalOpen(const fs::path& p, unsigned kind)
      : ds(GDALDataset::FromHandle(GDALOpenEx(p.c_str(), kind, nullptr, nullptr, nullptr))) {}
  ~GdalOpen() {
    if (ds) GDALClose(ds);
  }
};

TEST_F(SiteProducts, GisWritesEachSpeciesRastersAndLayersInOneGeoPackage) {
  ASSERT_EQ(command({"export", stem(), "--gis"}), 0) << err;
  const Results r = evaluate(job().siteJob());
  GDALAllRegister();

  // VC's vertical maxima at 20 years: pixel (i, ny-1-j) of VC_t02_max.tif.
  const fs::path folder = dir / "DRYCLEAN_gis";
  const Node at = nodeAt(r, 200, 0, 0);
  double largest = 0;
  for (std::size_t k = 0; k < r.grid.z.size(); ++k) {
    largest = std::max(largest, r.quantity("VC").grid[r.gridIndex(1, k, at.j, at.i)]);
  }
  {
    GdalOpen tif(folder / "VC_t02_max.tif", GDAL_OF_RASTER);
    ASSERT_NE(tif.ds, nullptr);
    float pixel = 0;
    const int row = static_cast<int>(r.grid.y.size() - 1 - at.j);
    ASSERT_EQ(tif.ds->GetRasterBand(1)->RasterIO(GF_Read, static_cast<int>(at.i), row, 1, 1, &pixel, 1, 1, GDT_Float32,
                                                 0, 0, nullptr),
              CE_None);
    EXPECT_GT(largest, 0.002);
    EXPECT_EQ(pixel, static_cast<float>(largest));
  }
  for (const char* name : {"PCE_t01_layer01.tif", "cis-DCE_t02_layer06.tif", "TCE_t01_max.tif"}) {
    EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
  }
  EXPECT_FALSE(fs::exists(folder / "t01_max.tif"));

  GdalOpen gpkg(folder / "DRYCLEAN.gpkg", GDAL_OF_VECTOR);
  ASSERT_NE(gpkg.ds, nullptr);
  std::vector<std::string> layers;
  for (OGRLayer* l : gpkg.ds->GetLayers()) layers.push_back(l->GetName());
  EXPECT_EQ(layers,
            (std::vector<std::string>{"sources", "wells_PCE", "plumes_PCE", "wells_TCE", "plumes_TCE", "wells_cis-DCE",
                                      "plumes_cis-DCE", "wells_VC", "plumes_VC", "centreline", "control_planes"}));
  // The supply well: its screen as the job states it, VC's peak over the run.
  OGRLayer* wells = gpkg.ds->GetLayerByName("wells_VC");
  OGRFeatureUniquePtr sw1(wells->GetNextFeature());
  ASSERT_NE(sw1, nullptr);
  EXPECT_STREQ(sw1->GetFieldAsString("name"), "SW-1");
  EXPECT_EQ(sw1->GetFieldAsDouble("screen_bottom"), 2);
  EXPECT_EQ(sw1->GetFieldAsDouble("screen_top"), 8);
  EXPECT_TRUE(sw1->IsFieldNull(sw1->GetFieldIndex("z")));
  const std::vector<double>& vc = r.quantity("VC").wells;
  const double peak = *std::max_element(vc.begin() + static_cast<std::ptrdiff_t>(r.wellIndex(0, 0)),
                                        vc.begin() + static_cast<std::ptrdiff_t>(r.wellIndex(1, 0)));
  EXPECT_EQ(sw1->GetFieldAsDouble("peak"), peak);
  // VC's outlines at its standard, 2 ug/L, at both times.
  OGRLayer* plumes = gpkg.ds->GetLayerByName("plumes_VC");
  EXPECT_EQ(plumes->GetFeatureCount(), 2);
  for (auto& f : *plumes) EXPECT_EQ(f->GetFieldAsDouble("standard"), 0.002);
  OGRLayer* planes = gpkg.ds->GetLayerByName("control_planes");
  OGRFeatureUniquePtr stream(planes->GetNextFeature());
  ASSERT_NE(stream, nullptr);
  EXPECT_STREQ(stream->GetFieldAsString("name"), "stream");
  EXPECT_EQ(stream->GetFieldAsDouble("y_from"), -150);
  EXPECT_EQ(stream->GetFieldAsDouble("z_to"), 15);
}

// Species whose names differ only where a file name holds '_' would share
// their files: each product refuses them before it writes anything.
TEST_F(SiteFolder, SpeciesThatWouldShareFilesAreRefused) {
  writeFile(dir / "J.toml",
            "program = 1\n[aquifer]\nthickness = 15\nvelocity = 0.1\n"
            "dispersivity = { longitudinal = 10, transverse_horizontal = 1, transverse_vertical = 0.1 }\n"
            "[source]\nwidth = 15\nbottom = 8\ntop = 12\nconcentration = { \"cis+DCE\" = 20, cis_DCE = 5 }\n"
            "[[species]]\nname = \"cis+DCE\"\nhalf_life = 1000\n[[species]]\nname = \"cis_DCE\"\nhalf_life = 800\n"
            "[[wells]]\nx = 100\ny = 0\nz = 10\n[breakthrough]\nfrom = 0\nto = 3650\nstep = 365\n"
            "[distribution]\ntimes = [1000]\nx = { from = 0, to = 100, step = 50 }\n"
            "y = { from = -10, to = 10, step = 10 }\nz = { from = 8, to = 12, step = 2 }\n");
  ASSERT_EQ(command({"run", (dir / "J.toml").string(), "--quiet"}), 0) << err;
  const std::string stem = (dir / "J").string();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } kCases[] = {
      {{"plot", stem}, "two species or wells would share the figure " + stem + "_cis_DCE_btc.png: rename one of them"},
      {{"export", stem}, "two species would share the file " + stem + "_cis_DCE.stream.ucn: rename one of them"},
      {{"export", stem, "--gis"}, "two species would share the maps cis_DCE_...: rename one of them"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(command(c.args), 1);
    EXPECT_EQ(err, "plumex: " + c.message + "\n");
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"J.nc", "J.run.json", "J.toml", "J.wells.csv"}));
}

}  // namespace
}  // namespace plumex::test
