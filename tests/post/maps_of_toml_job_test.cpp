// export --gis and info --standard on a job run from the LAGOON example, with
// its TOML job beside the files: the wells keep their names there, and the
// job's [site] table places the maps.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdlib>
#include <fstream>

#include "post_fixture.hpp"

namespace plumex::test {
namespace {

class TomlJobMaps : public FinishedJobFixture {
 protected:
  void SetUp() override {
    FinishedJobFixture::SetUp();
    for (const char* ext : {".INP", ".toml"}) {
      std::filesystem::copy_file(std::string(PLUMEX_SOURCE_DIR) + "/examples/LAGOON" + ext, dir / ("LAGOON" + std::string(ext)));
    }
    std::ofstream(dir / "LAGOON.toml", std::ios::app)
        << "\n[site]\neasting = 512345.0\nnorthing = 5412345.0\nazimuth = 30.0\nepsg = 32633\nbase_elevation = 95.0\n";
    const std::string run = "cd '" + dir.string() + "' && printf 'LAGOON\\n' | '" PLUMEX_BIN_DIR "/plumex3' > /dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
  }
  std::string lagoon() const { return (dir / "LAGOON").string(); }
};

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

}  // namespace
}  // namespace plumex::test
