// One reader of [site]: a site file and a TOML job's [site] give the same
// placement for the same table, and the same message for the same mistake.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "files.hpp"
#include "jobs/site_placement.hpp"
#include "tooling/failure.hpp"
#include "tooling/file_reading.hpp"

namespace plumex::jobs {
namespace {

namespace fs = std::filesystem;

// The example job in the source tree's examples folder, whose [site] table is cut off and replaced
// in each case.
const fs::path LANDFILL = fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LANDFILL.toml";

// The example job with its [site] table replaced by `site`.
std::string jobWithSite(const std::string& site) {
  const std::string text = tooling::readRegularFile(LANDFILL, "job file");
  // Everything from the first "[site]" on is dropped, so any table after it goes too; without a
  // "[site]", find gives npos and the whole text is kept with `site` appended.
  return text.substr(0, text.find("[site]")) + site;
}

// The message of a refusal after its "FILE:LINE: ".
std::string refusalOf(const auto& read) {
  // Only a JobFileError counts as a refusal; any other exception leaves the test. If nothing
  // throws, the failure is recorded and "" is returned, so the caller's comparison fails as well
  // and the loop still goes on.
  try {
    read();
  } catch (const JobFileError& e) {
    EXPECT_EQ(e.status(), tooling::REFUSEDSTATUS);
    const std::string message = e.what();
    // Cuts at the first ": " only, e.g. "J.toml:3: site.epsg = 0 must…" gives "site.epsg = 0
    // must…", which keeps the later ": " of the azimuth and unit messages.
    const std::size_t colon = message.find(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
  }
  ADD_FAILURE() << "accepted";
  return "";
}

TEST(SiteTable, AJobAndASiteFileReadAlike) {
  // The process id in the folder name keeps separate test processes from writing the same
  // site.toml.
  const fs::path dir = fs::temp_directory_path() / ("plumex_site_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "site.toml";

  const std::string good =
      "[site]\neasting = 512300\nnorthing = 5403150\nazimuth = 35\nepsg = 32632\n"
      "base_elevation = 82.0\n";
  test::writeFile(file, good);
  const SitePlacement fromFile = readSiteFile(file);
  // site() is dereferenced without a check, so this relies on the job having a [site] table.
  const SitePlacement fromJob = *JobDefinition::fromTomlText(jobWithSite(good), "J.toml").site();
  // Exact equality is enough here because every expected value is an integer or 82.0, each exact
  // as a double.
  for (const auto& [a, b] : {std::pair{fromFile.easting, 512300.0},
                             {fromFile.northing, 5403150.0},
                             {fromFile.azimuth, 35.0},
                             {fromFile.baseElevation, 82.0},
                             {fromJob.easting, 512300.0},
                             {fromJob.northing, 5403150.0},
                             {fromJob.azimuth, 35.0},
                             {fromJob.baseElevation, 82.0}}) {
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(fromFile.epsg, 32632);
  EXPECT_EQ(fromJob.epsg, 32632);

  // Each table goes to both readers, which must agree on the message after the location prefix,
  // because their file names and line numbers differ.
  const struct {
    const char* site;
    const char* message;
  } mistakes[] = {
      {"[site]\neasting = 1\nnorthing = 2\nazimuth = 0\nepsg = 0\n",
       "site.epsg = 0 must be an EPSG code (1 to 999999)"},
      {"[site]\neasting = 1\nnorthing = 2\nazimuth = 0\nepsg = 1000000\n",
       "site.epsg = 1000000 must be an EPSG code (1 to 999999)"},
      {"[site]\neasting = 1\nnorthing = 2\nazimuth = 0\nepsg = \"4326\"\n",
       "site.epsg = \"4326\" must be a whole number"},
      {"[site]\neasting = 1\nnorthing = 2\n",
       "site.azimuth is missing: [site] places the source centre (easting, northing) and the flow direction (azimuth)"},
      {"[site]\neasting = inf\nnorthing = 2\nazimuth = 0\n", "site.easting = inf must be a finite number"},
      {"[site]\neasting = 1\nnorthing = \"2 km\"\nazimuth = 0\n",
       "site.northing = \"2 km\": \"km\" is not a unit of site.northing (a pure number)"},
      {"[site]\neasting = 1\nnorthing = 2\nazimut = 0\n", "unknown key site.azimut (did you mean site.azimuth?)"},
  };
  for (const auto& m : mistakes) {
    SCOPED_TRACE(m.site);
    test::writeFile(file, m.site);
    EXPECT_EQ(refusalOf([&] { readSiteFile(file); }), m.message);
    EXPECT_EQ(refusalOf([&] { JobDefinition::fromTomlText(jobWithSite(m.site), "J.toml"); }), m.message);
  }
  // Reached only if nothing above throws out of the test; otherwise the folder stays behind.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plumex::jobs
