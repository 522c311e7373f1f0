// Site jobs written in TOML: the job read equals the SiteJob built by hand from
// the same values, a one-species job gives the one-species program's numbers,
// and every refusal names the file, the line and the key.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "job_file.hpp"
#include "jobs/job_definition.hpp"
#include "plumex/site.hpp"

namespace plumex::jobs {
namespace {

// The reference site job: each string is one line of the TOML text, and its trailing count is that
// line's 1-based number, which the refusal messages name and siteText edits. It has two species
// where TCE has PCE as parent, two [[sources]], one screened well and one point well, a
// breakthrough schedule and two control planes. Its units table sets m, d and mg/L, so a bare
// number below is taken in those units.
const std::vector<std::string> SITE = {
    "title = \"Dry cleaner\"",                                                                     // 1
    "program = 1",                                                                                 // 2
    "units = { length = \"m\", time = \"d\", concentration = \"mg/L\" }",                          // 3
    "[aquifer]",                                                                                   // 4
    "thickness = 15",                                                                              // 5
    "velocity = 0.1",                                                                              // 6
    "porosity = 0.3",                                                                              // 7
    "retardation = 2",                                                                             // 8
    "dispersivity = { longitudinal = 10, transverse_horizontal = 1, transverse_vertical = 0.1 }",  // 9
    "[[species]]",                                                                                 // 10
    "name = \"PCE\"",                                                                              // 11
    "half_life = \"3 yr\"",                                                                        // 12
    "standard = \"5 ug/L\"",                                                                       // 13
    "[[species]]",                                                                                 // 14
    "name = \"TCE\"",                                                                              // 15
    "parent = \"PCE\"",                                                                            // 16
    "yield = 0.79",                                                                                // 17
    "decay = \"0.5 1/yr\"",                                                                        // 18
    "[[sources]]",                                                                                 // 19
    "name = \"dry cleaner\"",                                                                      // 20
    "width = 15",                                                                                  // 21
    "bottom = 8",                                                                                  // 22
    "top = 12",                                                                                    // 23
    "concentration = { PCE = \"20 mg/L\", TCE = \"500 ug/L\" }",                                   // 24
    "[[sources]]",                                                                                 // 25
    "x = 40",                                                                                      // 26
    "y = \"-0.03 km\"",                                                                            // 27
    "width = 8",                                                                                   // 28
    "bottom = 10",                                                                                 // 29
    "top = 15",                                                                                    // 30
    "concentration = { PCE = 2 }",                                                                 // 31
    "[[wells]]",                                                                                   // 32
    "name = \"SW-1\"",                                                                             // 33
    "x = 350",                                                                                     // 34
    "y = 20",                                                                                      // 35
    "screen = { bottom = 2, top = 8 }",                                                            // 36
    "[[wells]]",                                                                                   // 37
    "x = 200",                                                                                     // 38
    "y = 0",                                                                                       // 39
    "z = 10",                                                                                      // 40
    "[breakthrough]",                                                                              // 41
    "from = 0",                                                                                    // 42
    "to = \"10 yr\"",                                                                              // 43
    "step = \"5 yr\"",                                                                             // 44
    "[[control_planes]]",                                                                          // 45
    "name = \"stream\"",                                                                           // 46
    "x = 400",                                                                                     // 47
    "z = { from = 0, to = 12 }",                                                                   // 48
    "[[control_planes]]",                                                                          // 49
    "x = 200",                                                                                     // 50
    "y = { from = -100, to = 100 }",                                                               // 51
};

std::string siteText(std::vector<std::string> lines, int line, const std::string& text) {
  if (line == 0) {
    lines.push_back(text);
  } else if (text.empty()) {
    lines.erase(lines.begin() + (line - 1));
  } else {
    lines[line - 1] = text;
  }
  return test::joinLines(lines);
}

// The same site, built by hand: half-lives and unit conversions worked out here.
SiteJob byHand() {
  // Every value here is already in the job's kept units (metres, days, mg/L), so each entry is the
  // hand-worked result of a value written in SITE. aquifer is left unset and is copied from the
  // read job before evaluation.
  SiteJob site;
  // The same year that a "yr" unit converts to, so "3 yr" becomes 1095.75 d.
  const double year = 365.25;
  // A half-life becomes a first-order rate: ln 2 / 1095.75 ≈ 6.33e-4 per day for PCE. TCE's "0.5
  // 1/yr" is a rate already and only changes unit, to 0.5 / 365.25 ≈ 1.37e-3 per day.
  site.species = {{.name = "PCE", .decay = std::numbers::ln2 / (3 * year)},
                  {.name = "TCE", .decay = 0.5 / year, .parent = "PCE", .yield = 0.79}};
  // levels has one entry per species, in [[species]] order. The dry cleaner has 20 mg/L of PCE and
  // 500 ug/L = 0.5 mg/L of TCE. The second source names only PCE = 2, so its TCE level is 0, and
  // its "-0.03 km" becomes y = -30 m. Unnamed sources keep an empty name, while unnamed wells and
  // planes take their 1-based place, "2".
  site.sources = {{.name = "dry cleaner", .width = 15, .bottom = 8, .top = 12, .levels = {{20.0}, {0.5}}},
                  {.name = "", .x = 40, .y = -30, .width = 8, .bottom = 10, .top = 15, .levels = {{2.0}, {0.0}}}};
  // The first well has a screen from 2 to 8 and no z, so its z is NaN. The second gives z = 10 and
  // has no screen.
  site.wells = {{.name = "SW-1", .at = {350, 20, NAN}, .screen = Screen{2, 8}},
                {.name = "2", .at = {200, 0, 10}, .screen = std::nullopt}};
  // Breakthrough from 0 to "10 yr" in steps of "5 yr" gives the three times 0, 1826.25 and 3652.5
  // days, both ends included.
  site.times = {0, 5 * year, 10 * year};
  // A plane that gives no y spans the whole width (minus to plus infinity). A plane that gives no
  // z spans 0 to 15, the aquifer thickness.
  site.planes = {{"stream", {.x = 400, .yFrom = -HUGE_VAL, .yTo = HUGE_VAL, .zFrom = 0, .zTo = 12}},
                 {"2", {.x = 200, .yFrom = -100, .yTo = 100, .zFrom = 0, .zTo = 15}}};
  site.porosity = 0.3;
  // With concentrations in mg/L and lengths in m, this factor turns concentration times volume
  // into mg. That is why the discharge unit checked below is mg/d.
  site.massPerConcentrationVolume = 1000;  // 1 mg/L x 1 m^3 = 1000 mg
  return site;
}

// Compares the read job with byHand field by field rather than as whole structs. Decay rates are
// checked with EXPECT_DOUBLE_EQ, which allows a few ULPs because the reader may reach them by
// another order of operations. Yields and the other values must match exactly.
TEST(TomlSiteJob, ReadsTheSiteJobBuiltByHand) {
  const JobDefinition job = JobDefinition::fromTomlText(test::joinLines(SITE), "SITE.toml");
  ASSERT_TRUE(job.isSiteJob());
  SiteJob read = job.siteJob();
  SiteJob hand = byHand();
  ASSERT_EQ(read.species.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read.species[i].name, hand.species[i].name);
    EXPECT_EQ(read.species[i].parent, hand.species[i].parent);
    EXPECT_DOUBLE_EQ(read.species[i].decay, hand.species[i].decay);
    EXPECT_EQ(read.species[i].yield, hand.species[i].yield);
  }
  ASSERT_EQ(read.sources.size(), 2u);
  for (std::size_t s = 0; s < 2; ++s) {
    EXPECT_EQ(read.sources[s].name, hand.sources[s].name);
    EXPECT_EQ(read.sources[s].x, hand.sources[s].x);
    EXPECT_EQ(read.sources[s].y, hand.sources[s].y);
    EXPECT_EQ(read.sources[s].width, hand.sources[s].width);
    EXPECT_EQ(read.sources[s].bottom, hand.sources[s].bottom);
    EXPECT_EQ(read.sources[s].top, hand.sources[s].top);
    EXPECT_EQ(read.sources[s].levels, hand.sources[s].levels);
  }
  ASSERT_EQ(read.wells.size(), 2u);
  EXPECT_EQ(read.wells[0].name, "SW-1");
  ASSERT_TRUE(read.wells[0].screen.has_value());
  EXPECT_EQ(read.wells[0].screen->bottom, 2);
  EXPECT_EQ(read.wells[0].screen->top, 8);
  // NaN never compares equal, so the missing z of the screened well is checked with isnan rather
  // than against the NaN in byHand.
  EXPECT_TRUE(std::isnan(read.wells[0].at.z));
  EXPECT_FALSE(read.wells[1].screen.has_value());
  EXPECT_EQ(read.wells[1].at.z, 10);
  EXPECT_EQ(read.times, hand.times);
  ASSERT_EQ(read.planes.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(read.planes[k].name, hand.planes[k].name);
    // The five window values are packed into vectors so that one comparison covers them all. The
    // infinities of an unbounded y compare equal, unlike the NaN above.
    const PlaneWindow &a = read.planes[k].window, &b = hand.planes[k].window;
    EXPECT_EQ(std::vector<double>({a.x, a.yFrom, a.yTo, a.zFrom, a.zTo}),
              std::vector<double>({b.x, b.yFrom, b.yTo, b.zFrom, b.zTo}));
  }
  EXPECT_EQ(read.porosity, 0.3);
  EXPECT_EQ(read.massPerConcentrationVolume, 1000);
  EXPECT_EQ(job.dischargeUnit(), "mg/d");
  const std::vector<double> standards = job.standards();
  ASSERT_EQ(standards.size(), 2u);
  // The standard "5 ug/L" is kept as 0.005 mg/L. TCE gives no standard, and its entry is NaN.
  EXPECT_EQ(standards[0], 0.005);
  EXPECT_TRUE(std::isnan(standards[1]));

  // Evaluated, the read job and the one built by hand (on the read aquifer)
  // give the same doubles.
  hand.aquifer = read.aquifer;
  // The decays above were only equal within DOUBLE_EQ tolerance. Copying the read doubles lets the
  // exact EXPECT_EQ on the results below test everything else bit for bit.
  hand.species[0].decay = read.species[0].decay;
  hand.species[1].decay = read.species[1].decay;
  const Results a = evaluate(read), b = evaluate(hand);
  for (const char* name : {"PCE", "TCE"}) {
    EXPECT_EQ(a.quantity(name).wells, b.quantity(name).wells) << name;
    EXPECT_EQ(a.quantity(name).discharge, b.quantity(name).discharge) << name;
  }
  // A positive TCE value shows that the chain actually produced TCE, so the equalities above are
  // not just between empty or all-zero results.
  EXPECT_GT(a.quantity("TCE").wells[a.wellIndex(0, 2)], 0);
}

// One species in [[species]] and [source]: the numbers of the same job in the
// programs' terms (the aquifer's half-life), bit for bit.
// A list's entry may be named by its name instead of its place (mc's and
// fit's parameters): the key it stands for, or the name as it is.
TEST(TomlSiteJob, EntriesAreNamedByTheirNames) {
  // keyOf maps a key that names a list entry by its name to the same key with the 1-based place,
  // e.g. "species.TCE.yield" becomes "species[2].yield". A name with a blank, such as "dry
  // cleaner", works because only dots split the key. Keys already indexed, keys outside lists,
  // unknown names and unknown keys come back unchanged.
  const JobDefinition job = JobDefinition::fromTomlText(test::joinLines(SITE), "SITE.toml");
  const std::pair<const char*, const char*> cases[] = {
      {"species.PCE.half_life", "species[1].half_life"},
      {"species.TCE.yield", "species[2].yield"},
      {"sources.dry cleaner.concentration.TCE", "sources[1].concentration.TCE"},
      {"wells.SW-1.x", "wells[1].x"},
      {"control_planes.stream.x", "control_planes[1].x"},
      {"species[2].half_life", "species[2].half_life"},
      {"aquifer.velocity", "aquifer.velocity"},
      {"species.DCE.half_life", "species.DCE.half_life"},  // no such species
      {"species.PCE.colour", "species.PCE.colour"},        // no such key
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(job.keyOf(name), key) << name;
}

// plain is a one-species job that puts the half-life in [aquifer] and uses a single [source], so
// it is not a site job. species is the same job with the half-life moved into one [[species]]
// table. Evaluating both must give identical doubles at the wells.
TEST(TomlSiteJob, OneSpeciesGivesTheProgramsNumbers) {
  const std::vector<std::string> plain = {
      "program = 1",
      "[aquifer]",
      "thickness = 15",
      "velocity = 0.1",
      "retardation = 2",
      "dispersivity = { longitudinal = 10, transverse_horizontal = 1, transverse_vertical = 0.1 }",
      "half_life = \"3 yr\"",
      "[source]",
      "width = 15",
      "bottom = 8",
      "top = 12",
      "concentration = 20",
      "[[wells]]",
      "x = 350",
      "y = 20",
      "z = 5",
      "[[wells]]",
      "x = 100",
      "y = 0",
      "z = 10",
      "[breakthrough]",
      "from = 0",
      "to = 3650",
      "step = 365"};
  std::vector<std::string> species = plain;
  // Index 6 is the aquifer's half_life line, which a site job refuses because each [[species]]
  // carries its own.
  species.erase(species.begin() + 6);
  species.insert(species.end(), {"[[species]]", "name = \"PCE\"", "half_life = \"3 yr\""});
  const JobDefinition one = JobDefinition::fromTomlText(test::joinLines(plain), "PLAIN.toml");
  const JobDefinition site = JobDefinition::fromTomlText(test::joinLines(species), "SPECIES.toml");
  EXPECT_FALSE(one.isSiteJob());
  ASSERT_TRUE(site.isSiteJob());
  // The plain job goes through derive(), the site job through siteJob(). The plain job's result is
  // named "concentration", the species job's is named "PCE".
  const Results expected = evaluate(one.derive());
  const Results got = evaluate(site.siteJob());
  EXPECT_EQ(got.quantity("PCE").wells, expected.quantity("concentration").wells);
}

// Declared here so the history test can use it. The definition comes after that test.
std::string refusal(const std::string& text);

// Program 3: the species' histories share one set of times; a species left
// out has level 0 at them.
TEST(TomlSiteJob, HistoriesBySpeciesShareTheirTimes) {
  const std::vector<std::string> lines = {
      "program = 3",
      "[aquifer]",
      "thickness = 15",
      "velocity = 0.1",                                                                              // 1-4
      "dispersivity = { longitudinal = 10, transverse_horizontal = 1, transverse_vertical = 0.1 }",  // 5
      "[[species]]",
      "name = \"A\"",
      "[[species]]",
      "name = \"B\"",
      "parent = \"A\"",  // 6-10
      "[[species]]",
      "name = \"C\"",  // 11-12
      "[source]",
      "width = 10",
      "bottom = 5",
      "top = 10",                                                              // 13-16
      "history = { A = [[0, 4], [\"1 yr\", 2]], B = [[0, 1], [365.25, 0]] }",  // 17
      "[[wells]]",
      "x = 50",
      "y = 0",
      "z = 7",
      "[breakthrough]",
      "from = 0",
      "to = 100",
      "step = 50"};
  const SiteJob site = JobDefinition::fromTomlText(test::joinLines(lines), "H.toml").siteJob();
  ASSERT_EQ(site.sources.size(), 1u);
  // One row per species in [[species]] order, one level per shared time. A's "1 yr" converts to
  // 365.25 d and so matches B's 365.25. C, left out of the history, gets 0 at both times.
  EXPECT_EQ(site.sources[0].levels, (std::vector<std::vector<double>>{{4, 2}, {1, 0}, {0, 0}}));
  // The shared times are kept once, in days, in the aquifer's HTIME.
  EXPECT_EQ(site.aquifer.values.HTIME, (std::vector<double>{0, 365.25}));

  std::vector<std::string> shifted = lines;
  // B's second time of 300 differs from A's 365.25. The message names the entry [2] by its 1-based
  // place, and it names SITE.toml because refusal always reads under that name.
  shifted[16] = "history = { A = [[0, 4], [365.25, 2]], B = [[0, 1], [300, 0]] }";
  EXPECT_EQ(refusal(test::joinLines(shifted)),
            "SITE.toml:17: source.history.B[2].time = 300 must be 365.25 as source.history.A[2].time: the histories "
            "of a job share their times");
  // B has fewer entries than A, so the mismatch is reported as a count rather than as a time.
  shifted[16] = "history = { A = [[0, 4], [365.25, 2]], B = [[0, 1]] }";
  EXPECT_EQ(refusal(test::joinLines(shifted)),
            "SITE.toml:17: source.history.B has 1 entries, source.history.A has 2: the histories of a job share "
            "their times");
  shifted = lines;
  shifted.insert(shifted.begin() + 4, "half_life = 100");
  EXPECT_EQ(refusal(test::joinLines(shifted)),
            "SITE.toml:5: aquifer.half_life is not used: each [[species]] has its own");
}

// Returns the JobFileError message from reading or from siteJob(), since both run inside the try,
// or "(accepted)" when neither throws. Any other exception escapes and fails the calling test.
std::string refusal(const std::string& text) {
  try {
    JobDefinition::fromTomlText(text, "SITE.toml").siteJob();
  } catch (const JobFileError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(TomlSiteJob, RefusalsNameTheFileLineAndKey) {
  // The unedited job must be accepted, so each refusal below is caused by its own edit alone.
  EXPECT_EQ(refusal(test::joinLines(SITE)), "(accepted)");
  const struct {
    int line;  // 0: append
    std::string text;
    std::string message;
  } rows[] = {
      {16, "parent = \"DCE\"", "SITE.toml:16: species[2].parent = \"DCE\" is not a species of the job"},
      {15, "name = \"PCE\"", "SITE.toml:15: species[2].name = \"PCE\" is the name of species[1]"},
      {15, "name = \"cis DCE\"",
       "SITE.toml:15: species[2].name = \"cis DCE\" must be a name without blank, slash, dot, quote or bracket "
       "(it names keys and variables)"},
      {16, "", "SITE.toml:16: species[2].yield is not used: it goes with species[2].parent"},
      {17, "retardation = 1.5",
       "SITE.toml:17: species TCE has another retardation than PCE: the species are solved as one chain only when "
       "all move at one speed"},
      {12, "half_life = 3\ndecay = 1",
       "SITE.toml:13: species[1].half_life and species[1].decay exclude each other: give one of them"},
      {24, "concentration = { PCE = 20, DCE = 1 }",
       "SITE.toml:24: unknown key sources[1].concentration.DCE (did you mean sources[1].concentration.PCE?)"},
      {24, "concentration = 20", "SITE.toml:24: sources[1].concentration must be a table by species: { PCE = ... }"},
      {24, "", "SITE.toml:19: sources[1].concentration is missing"},
      {30, "top = 16", "SITE.toml:30: sources[2].top = 16 must be >= 0 and <= 15 (aquifer.thickness)"},
      {36, "screen = { bottom = 8, top = 2 }",
       "SITE.toml:36: wells[1].screen.bottom = 8 must be < 2 (wells[1].screen.top)"},
      {36, "z = 3", "(accepted)"},
      {40, "z = 10\nscreen = { bottom = 2, top = 8 }",
       "SITE.toml:41: wells[2].z and wells[2].screen exclude each other: give one of them"},
      {51, "y = { from = 100, to = 100 }", "SITE.toml:51: control_planes[2].y.to = 100 must be > 100"},
      {48, "z = { from = 0, to = 16 }",
       "SITE.toml:48: control_planes[1].z.to = 16 must be > 0 and <= 15 (aquifer.thickness)"},
      {7, "", "SITE.toml:4: aquifer.porosity is missing"},
      {11, "name = 3", "SITE.toml:11: species[1].name must be a text"},
      {0, "[source]", "SITE.toml:52: [source] is not used: the job has [[sources]]"},
  };
  for (const auto& row : rows) {
    // The edited text is the streamed trace, so a failing row shows which edit it was.
    EXPECT_EQ(refusal(siteText(SITE, row.line, row.text)), row.message) << row.text;
  }
}

}  // namespace
}  // namespace plumex::jobs
